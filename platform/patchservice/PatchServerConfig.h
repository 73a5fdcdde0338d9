#pragma once
// "ServerConfg.xml": the server's configuration in the program folder. The
// server reads the WebSocketPort child of the root; the program writes it.
#include <cstddef>
#include <string>

namespace patchservice {

constexpr const char *kConfigFileName = "ServerConfg.xml";
constexpr size_t kMaxConfigSize = 64 * 1024;

// PS_OK with the port, PS_ERR_CONFIG_FILE for a text that is not a readable
// document (or larger than kMaxConfigSize), PS_ERR_CONFIG_PORT when the
// root's first WebSocketPort child does not hold a decimal port from 1 to
// 65535 (blanks around it allowed).
int ParseServerConfig(const char *data, size_t size, unsigned short &port);
// The same from the file at path; PS_ERR_CONFIG_FILE when it cannot be read.
int ReadServerConfig(const std::string &path, unsigned short &port);

} // namespace patchservice
