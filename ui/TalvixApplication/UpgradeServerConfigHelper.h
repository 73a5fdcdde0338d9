#pragma once
// The local upgrade server's configuration file "ServerConfg.xml" in the
// program folder, as far as the program touches it: the text of the root's
// WebSocketPort child. GUI thread.
#include <cstdint>
#include <string>

class CUpgradeServerConfigHelper
{
public:
    // Writes the port into the file's first WebSocketPort child. True when
    // the file holds that port afterwards (written now, or already there
    // when the save failed); only then does it become the current port. A
    // file that cannot be loaded, has no such child or cannot be saved is
    // logged, and why goes to pWhy when it is not null. The file may be a
    // link the operator made: read and saved through it, the link stays.
    static bool ChangePort(uint16_t nPort, std::string *pWhy = nullptr);
    // The port of the last change that left it in the file; 0 until then.
    static uint16_t GetWebSocketPort();

    // Test aid: back to 0.
    static void ResetWebSocketPortForTest();
};
