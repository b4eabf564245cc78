# Sourced by the package checks. run_lintian FILE: lintian on a .deb or .changes, its findings shown,
# lintian_errors and lintian_warnings set; returns non-zero unless it finds neither.
run_lintian() {
  local output status
  output=$(lintian --fail-on error,warning "$1" 2>&1)
  status=$?
  output=$(grep -v '^running with root privileges' <<<"$output")
  [ -n "$output" ] && echo "$output"
  lintian_errors=$(grep -c '^E:' <<<"$output")
  lintian_warnings=$(grep -c '^W:' <<<"$output")
  return "$status"
}
