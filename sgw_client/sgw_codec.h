#pragma once
// Text codecs of the library: Base64, GB2312 <-> UTF-8 through a code
// table, and the decryption of device passwords sent by the gateway.
#include <cstddef>
#include <cstdint>
#include <string>

// Rows 0..8: lead bytes 0xA1..0xA9; rows 9..80: lead bytes 0xB0..0xF7; the
// cell of trail byte t is t - 0xA1. UTF-16 code per cell; U+FFFD where
// GB2312 assigns nothing.
extern const uint16_t kGb2312Table[81][94];

// Writes the Base64 text of len bytes (with "=" padding, no terminating
// zero); returns the characters written, 0 for a length of 0 or less, -1
// when outSize cannot hold the text (nothing is written then).
int Base64Encode(const unsigned char *data, int len, char *out, int outSize);

// Lenient: skips characters outside the alphabet; a "=" where the third or
// fourth value of a group is expected ends the decoding. Returns the bytes
// written (never negative); stops when outSize is full.
int Base64Decode(const char *text, int len, unsigned char *out, int outSize);

// Strict, over a NUL-terminated text of complete groups: returns the bytes
// written, or -1 for a bad character or when outSize is too small.
int Base64DecodeStrict(const char *text, unsigned char *out, int outSize);

// GB2312 to UTF-8: each character in its shortest UTF-8 form; U+FFFD for an
// unknown pair or a stray byte. A lead byte that is the last input byte ends
// the conversion. The output always ends with a zero byte (outSize >= 1);
// conversion stops when the output is full. Returns the input bytes used.
int Gb2312ToUtf8(char *out, int outSize, const char *in, int len);

// UTF-8 (one to four bytes per character) to GB2312; characters GB2312 lacks
// and invalid, overlong, surrogate or cut sequences become "?". The output
// always ends with a zero byte (outSize >= 1). Returns the bytes written
// without the zero.
int Utf8ToGb2312(char *out, int outSize, const char *in, int len);

// Device-password decryption (AES-128-CFB, 128-bit feedback). The key is a
// setting with the built-in default below; the IV has no default and must be
// set.
extern const unsigned char kSgwDevicePasswordDefaultKey[16];
// 0 on success (plain text set), 1 on failure (plain text untouched).
int DecryptDevicePassword(const char *encrypted, std::string *plain);

// Settings of the decryption; each must be exactly 16 bytes. 0 when taken,
// -1 when refused (the earlier value stays). A null key restores the
// built-in key; a null IV removes the IV.
int SgwSetDevicePasswordKey(const unsigned char *key, size_t len);
int SgwSetDevicePasswordIv(const unsigned char *iv, size_t len);
// True while an IV is set.
bool SgwDevicePasswordIvSet();
// The settings file as last read, with its folder; "" before any reading.
std::string SgwDevicePasswordFile();

// Reads the key and IV settings from an XML file (root "DevicePassword",
// elements "Key" and "Iv", each 16 characters), starting from the defaults:
// a missing file, element or refused value leaves the built-in key and no IV.
void SgwLoadDevicePasswordSettings(const char *path);
// Back to the defaults with nothing held: the full stop's counterpart of the
// reading at start (the settings live in static storage that an unloaded
// library never frees, so the file's name must not stay on the heap).
void SgwClearDevicePasswordSettings();
