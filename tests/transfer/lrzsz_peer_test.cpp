// The lrzsz peer's own checks: a peer that does not end fails the test, and only one that
// ends by itself saying it was cancelled counts as told.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "tests/transfer/lrzsz_peer.h"
#include "tests/transfer/memory_files.h"

namespace {

TEST(LrzszPeer, APeerThatDoesNotEndFailsTheTest) {
    test::Folder f;
    test::LrzszPeer stuck(f.path, "exec sleep 30");
    EXPECT_NONFATAL_FAILURE(stuck.finish(1), "had not ended after 1 s");
}

TEST(LrzszPeer, OnlyAPeerThatEndsByItselfSayingSoWasTold) {
    test::Folder f;
    // Ends at its input's end only, as lrzsz does when nothing told it.
    test::LrzszPeer waits(f.path, "cat >/dev/null; echo 'Retry 0: TIMEOUT' >&2; exit 128");
    EXPECT_NONFATAL_FAILURE(waits.endsByItself(1), "had not ended after 1 s");
    test::LrzszPeer timedOut(f.path, "echo 'Retry 0: TIMEOUT' >&2; exit 128");
    EXPECT_FALSE(timedOut.told());
    test::LrzszPeer cancelled(f.path, "echo 'Retry 0: Sender Cancelled' >&2; exit 128");
    EXPECT_TRUE(cancelled.told());
}

}  // namespace
