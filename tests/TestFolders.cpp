// Every test runs with the build's own folders: the windowed games' records,
// settings and controls go to the build's test-home, and the tests' work
// folders (::testing::TempDir()) to its test-tmp. Set before any test runs,
// and inherited by every program a test starts, so that no test touches the
// user's own files and two builds' tests never share a folder.
#include <cstdlib>

namespace {

const bool kFoldersSet = [] {
    setenv("XDG_DATA_HOME", HB_TEST_HOME "/data", 1);
    setenv("XDG_CONFIG_HOME", HB_TEST_HOME "/config", 1);
    setenv("TEST_TMPDIR", HB_TEST_TMPDIR, 1);
    return true;
}();

}  // namespace
