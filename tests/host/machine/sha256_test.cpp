// SHA-256 against the published test vectors, whole and fed in pieces.
#include "host/machine/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Hashes messages with known digests and compares the hex text. The first test gives each message
// to one object in a single Add and to another in slices, so both paths must agree with the same
// table row. The second asks a running hash for its digest and then goes on adding to it.
struct Case {
  std::string message;
  const char* digest;
};

std::string Repeated(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

TEST(Sha256, GivesThePublishedDigestsWholeAndInPieces) {
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {Repeated("a", 1000000), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // 55, 56 and 64 bytes: the padding's edges.
      {Repeated("a", 55), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {Repeated("a", 56), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {Repeated("a", 64), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const Case& c : cases) {
    host::Sha256 whole;
    whole.Add(c.message);
    EXPECT_EQ(whole.Hex(), c.digest) << c.message.size() << " bytes";
    host::Sha256 pieces;
    // Slice lengths run 1, 2, 3 up to 97 and then start again at 1, so cuts fall at many offsets
    // within the hash's 64-byte blocks. The empty message never enters the loop: Hex is then
    // called with no Add before it.
    for (size_t at = 0, step = 1; at < c.message.size(); at += step, step = step % 97 + 1)
      pieces.Add(std::string_view(c.message).substr(at, step));
    EXPECT_EQ(pieces.Hex(), c.digest) << c.message.size() << " bytes in pieces";
  }
}

TEST(Sha256, FinishingLeavesTheStateForMore) {
  host::Sha256 running;
  running.Add("ab");
  // If Hex padded the running state itself, the digest after "c" would come out wrong.
  const std::string prefix = running.Hex();
  running.Add("c");
  EXPECT_EQ(running.Hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  host::Sha256 ab;
  ab.Add("ab");
  EXPECT_EQ(prefix, ab.Hex());
}

}  // namespace
