#pragma once
// The "DESetup.xml" document:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <DESetup Version="1">
//     <AESKey>64 hex digits</AESKey>
//     <AESIV>32 hex digits</AESIV>
//     <DBSecret>32 to 256 hex digits, even count</DBSecret>
//   </DESetup>
//
// Each value may be empty in a template (the shipped default); a set-up in
// use has all three.
#include "viewbroker/AESParams.h"

#include <cstddef>
#include <string>

namespace ViewBroker {

struct DESetupValues {
    AESParams aes;
    std::string strDBSecret;

    bool IsComplete() const { return aes.IsSet() && !strDBSecret.empty(); }
};

// Largest file accepted; a real set-up is a few hundred bytes.
constexpr size_t kMaxDESetupBytes = 16 * 1024;

// Parses a whole document. False for anything outside the format above; no
// diagnostics are printed (the document holds a secret).
bool ParseDESetup(const char *data, size_t size, DESetupValues &out);

// The document text; empty when a value is not of the format's shape.
std::string FormatDESetup(const DESetupValues &values);

} // namespace ViewBroker
