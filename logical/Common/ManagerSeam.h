#pragma once
// Where the local-data and system manager delegates find the objects they
// hand out. The managers that own these objects connect a getter here when
// they are set up; the delegates ask on every call. Until a getter is
// connected the answer is null, as the managers themselves answer before
// their objects exist.
namespace talvix {

class ILocalFile;
class ISystemConfig;
class IToolbarConfig;

namespace ManagerSeam {

typedef ILocalFile *(*LocalFileGetter)();
typedef ISystemConfig *(*SystemConfigGetter)();
typedef IToolbarConfig *(*ToolbarConfigGetter)();

// Safe from any thread; null disconnects.
void ConnectLocalDataManager(LocalFileGetter getLocalFile);
void ConnectSystemManager(SystemConfigGetter getSystemConfig, ToolbarConfigGetter getToolbarConfig);

ILocalFile *GetLocalFile();
ISystemConfig *GetSystemConfig();
IToolbarConfig *GetToolbarConfig();

} // namespace ManagerSeam
} // namespace talvix
