// The proof and its hashes in the control's end: the system's cryptography
// API's.
#include "engine-control/channel/system_hashes.h"
#include "tests/common/hashes_tests.h"

namespace {

INSTANTIATE_TEST_SUITE_P(System, HashesTest, testing::Values(&SystemHashes::Instance()));

} // namespace
