#include "support/test_support.h"

#include <cstdlib>
#include <stdexcept>

namespace tolmo::test {

TempFolder::TempFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tolmo-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

TempDirOverride::TempDirOverride(const std::filesystem::path& folder) {
  if (const char* old = std::getenv("TMPDIR")) {
    had_ = true;
    old_ = old;
  }
  ::setenv("TMPDIR", folder.c_str(), 1);
}

TempDirOverride::~TempDirOverride() {
  if (had_)
    ::setenv("TMPDIR", old_.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
}

std::filesystem::path XbaseFixtures() { return std::filesystem::path(TOLMO_XBASE_FIXTURES); }

void CopyFixture(const std::string& name, const std::filesystem::path& folder) {
  for (const char* ext : {".DBF", ".CDX"}) {
    auto src = XbaseFixtures() / (name + ext);
    auto dst = folder / (name + ext);
    std::filesystem::copy_file(src, dst, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(dst, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
}

}  // namespace tolmo::test
