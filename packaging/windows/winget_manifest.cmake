# Writes the package manager manifests of the Windows installer (version, default locale and
# installer, schema 1.6.0), with the installer's SHA-256, for when a release is published at
# RELEASE_URL. Run after makensis: cmake -DINSTALLER=... -DFOLDER=... -DVERSION=... -DRELEASE_URL=...
# -DPRODUCT_CODE=... -DPROGRAM_NAMES=... -P winget_manifest.cmake (PROGRAM_NAMES: "a, b and c")
foreach(variable INSTALLER FOLDER VERSION RELEASE_URL PRODUCT_CODE PROGRAM_NAMES)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "winget_manifest.cmake needs -D${variable}=...")
  endif()
endforeach()
file(SHA256 ${INSTALLER} sha256)
string(TOUPPER ${sha256} sha256)
get_filename_component(installer_name ${INSTALLER} NAME)
set(identifier bumpfx.bumpfx)
set(head "PackageIdentifier: ${identifier}\nPackageVersion: ${VERSION}\n")
set(tail "ManifestVersion: 1.6.0\n")

file(MAKE_DIRECTORY ${FOLDER})
file(WRITE ${FOLDER}/${identifier}.yaml
  "${head}DefaultLocale: en-US\nManifestType: version\n${tail}")
file(WRITE ${FOLDER}/${identifier}.locale.en-US.yaml
  "${head}PackageLocale: en-US\n"
  "Publisher: the bumpfx authors\n"
  "PackageName: bumpfx\n"
  "License: MIT\n"
  "ShortDescription: Three real-time relief-lighting effects, as programs and screensavers\n"
  "Description: >-\n"
  "  ${PROGRAM_NAMES}: each a 320x200 picture in 256 colours, a surface carrying a\n"
  "  raised word lit by a light spot that sweeps across it. Installs the three programs, their\n"
  "  screensavers and Start-menu shortcuts.\n"
  "Tags:\n- screensaver\n- demo\n"
  "ManifestType: defaultLocale\n${tail}")
file(WRITE ${FOLDER}/${identifier}.installer.yaml
  "${head}InstallerType: nullsoft\n"
  "Scope: machine\n"
  "ElevationRequirement: elevatesSelf\n"
  "UpgradeBehavior: install\n"
  "ProductCode: ${PRODUCT_CODE}\n"
  # The installer's exit code when a program or screensaver of the package runs.
  "ExpectedReturnCodes:\n"
  "- InstallerReturnCode: 2\n"
  "  ReturnResponse: packageInUse\n"
  "Installers:\n"
  "- Architecture: x64\n"
  "  InstallerUrl: ${RELEASE_URL}/${installer_name}\n"
  "  InstallerSha256: ${sha256}\n"
  "ManifestType: installer\n${tail}")
