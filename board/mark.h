// A player's mark without an account: the page keeps an ECDSA P-256 key
// pair in the browser and signs each run it sends; the board checks the
// signature and keeps the public key's fingerprint as the player's mark.
#pragma once

#include <string>

namespace board {

// What a run's signature covers: the recording's digest and the session
// token the page asked for (empty when it has none).
std::string SignedText(const std::string& digest, const std::string& token);

// The mark of `key` (a public key as SubjectPublicKeyInfo, base64url) if
// `signature` (IEEE P1363, r then s, base64url) is its signature of
// `text` by ECDSA P-256 with SHA-256; else empty.
std::string CheckSignature(const std::string& key, const std::string& signature,
                           const std::string& text);

}  // namespace board
