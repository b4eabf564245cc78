// A home folder of a test's own, made empty in the test's temporary folder and removed with
// everything in it at the end, and an environment to look variables up in: for the tests of the
// pictures folder and of the screenshot file, which read HOME and the XDG variables.
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

struct MadeUpHome {
  std::filesystem::path dir;
  MadeUpHome() {
    std::string name = (std::filesystem::path(testing::TempDir()) / "home.XXXXXX").string();
    dir = mkdtemp(name.data());
  }
  ~MadeUpHome() { std::filesystem::remove_all(dir); }
  MadeUpHome(const MadeUpHome&) = delete;
  MadeUpHome& operator=(const MadeUpHome&) = delete;

  // Looks names up in `variables` as getenv would in such an environment (null when unset).
  static std::function<const char*(const char*)> lookup(const std::map<std::string, std::string>& variables) {
    return [variables](const char* name) -> const char* {
      const auto found = variables.find(name);
      return found == variables.end() ? nullptr : found->second.c_str();
    };
  }
};
