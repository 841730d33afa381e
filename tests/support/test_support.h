// Helpers shared by the test programs.
#pragma once

#include <filesystem>
#include <string>

namespace tolmo::test {

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Points the system's temporary folder (TMPDIR) at `folder` while alive, for
// code under test that writes there (the spreadsheets a window opens), so
// that nothing is left behind.
class TempDirOverride {
 public:
  explicit TempDirOverride(const std::filesystem::path& folder);
  ~TempDirOverride();
  TempDirOverride(const TempDirOverride&) = delete;
  TempDirOverride& operator=(const TempDirOverride&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

// Folder of the reference tables written by another xBase program. Never
// opened for writing: copy what a test writes into a TempFolder first.
std::filesystem::path XbaseFixtures();
// Copies NAME.DBF and NAME.CDX of the reference files into `folder`, writable.
void CopyFixture(const std::string& name, const std::filesystem::path& folder);

}  // namespace tolmo::test
