#pragma once
// Avstage's local file player: plays one clip file into a native window and
// reports its state changes to observers.
//
// Threads: the player has two threads of its own. One runs every state
// change in call order and calls the observers; the other turns each decoded
// picture into an image at the window's size, calls the draw callback on it
// and hands it to the GUI thread, which shows it in a child window of the
// window given to StartPlay. Every operation may be called from any thread
// and returns when its change is made; failures set the calling thread's
// last error (module kErrorModule, an ErrorCode).
#include <cstdint>
#include <memory>
#include <string>

#include <qwindowdefs.h>

class QImage;
class QPainter;

namespace Avstage {

class CPlayLocalFile;

// The player's state codes, in the order they happen.
enum StateType {
    STATE_PLAY = 1,      // a clip started playing
    STATE_STOP = 2,      // StopPlay ended it
    STATE_PAUSE = 3,     // Pause(true)
    STATE_RESUME = 4,    // Pause(false)
    STATE_FRAME = 5,     // Frame: paused after one more picture
    STATE_FAST = 6,      // one speed step up
    STATE_SLOW = 7,      // one speed step down
    STATE_NORMAL = 8,    // back to normal speed
    STATE_VOLUME = 10,   // SetVolume
    STATE_SOUND = 11,    // sound opened or closed
    STATE_FILE_END = 12, // the last picture of the clip was reached
};
static_assert(sizeof(StateType) == 4, "StateType is a 4-byte code");

enum SnapshotType {
    SNAPSHOT_JPEG = 0,
    SNAPSHOT_BMP = 1,
};

// Module of the per-thread last error that the player's failures set: one
// of its own, so that no other component's text is told for them.
constexpr int kErrorModule = 21;
enum ErrorCode {
    ERROR_PARAMETER = 1,     // an empty name, an unknown level or type
    ERROR_OPEN_FILE = 2,     // the file is missing, unreadable or not a media file
    ERROR_NOT_VIDEO = 3,     // the file holds no video
    ERROR_NOT_PLAYING = 4,   // the operation needs a clip that plays
    ERROR_NO_AUDIO = 5,      // the clip has no sound
    ERROR_NO_PICTURE = 6,    // no picture has been shown yet
    ERROR_WRITE_FILE = 7,    // the snapshot could not be written
    ERROR_REGION = 8,        // a display region outside the picture or empty
    ERROR_AUDIO_OUTPUT = 9,  // TALVIX_AUDIO_OUTPUT is no list of audio outputs
    ERROR_SPEED_LIMIT = 10,  // Fast or Slow at the end of the speed range
    ERROR_INJECTED = 99,     // a failure scripted by a test
};
// What a code of kErrorModule means, in words (for a log line).
std::string GetErrorText(int nCode);

// Speed steps: 0 normal, n > 0 is 2^n times, n < 0 is 1/2^-n times.
constexpr int kMinSpeed = -3;
constexpr int kMaxSpeed = 3;
// GetPlayPos and SetPlayPos count in thousandths of the clip.
constexpr int kPositionRange = 1000;

// The device context handed to the draw callback: a painter on the picture
// about to be shown, in window pixels.
using HDC = QPainter *;
// Draw callback: (player port, device context, user value).
typedef void (*DrawFun)(long lPort, HDC hDC, long lUser);

class IBaseObserver
{
protected:
    ~IBaseObserver() = default;
};

class CPlayLocalFileObserver : public IBaseObserver
{
public:
    // Called on the player's own thread, one code at a time, in order.
    virtual void UpdatePlayState(StateType state) = 0;

protected:
    ~CPlayLocalFileObserver() = default;
};

class CPlayLocalFile
{
public:
    CPlayLocalFile();
    // Stops playing and ends the player's threads: no observer call and no
    // draw callback after it returns. Not from an observer or draw callback.
    ~CPlayLocalFile();
    CPlayLocalFile(const CPlayLocalFile &) = delete;
    CPlayLocalFile &operator=(const CPlayLocalFile &) = delete;

    void RegisterObserver(CPlayLocalFileObserver *pObserver);
    // After it returns the observer gets no call; a call under way on the
    // player's thread finishes first (unless it is the caller itself).
    void AsyncUnregisterObserver(CPlayLocalFileObserver *pObserver);

    // Opens the clip and plays it into hWnd (0: no window). False when the
    // file cannot be played; a clip already playing then plays on. A clip
    // that is replaced ends without STATE_STOP or STATE_FILE_END. The third
    // argument is unused and should be empty.
    bool StartPlay(const std::string &strFilePath, WId hWnd, const std::string &strReserved);
    // Ends the clip; STATE_STOP follows when one was open.
    void StopPlay();

    // true pauses, false resumes (also from single-frame mode).
    bool Pause(bool bPause);
    bool IsPause();
    bool IsPlay();
    // True from Frame until Pause(false) or Normal.
    bool IsFrame();
    // Normal speed; ends single-frame mode.
    bool Normal();
    // One speed step up or down; false at the end of the range.
    bool Fast();
    bool Slow();
    // Pauses and shows the next picture.
    bool Frame();
    int GetPlaySpeed();

    // Thousandths of the clip: 0 to kPositionRange.
    int GetPlayPos();
    bool SetPlayPos(int nPos);
    // Whole seconds played, and the clip's length in seconds.
    unsigned int GetPlayedTime();
    unsigned int GetRecordTime();
    // Seconds since 1970 of the picture shown: the clip's creation time (the
    // container's, else the file's modification time less the clip's
    // length) plus the position.
    int64_t GetOSDTime();

    // Sound is closed when a clip starts. OpenSound is false when the clip
    // has no sound.
    bool OpenSound();
    void CloseSound();
    // 0 to 65535; kept across clips.
    unsigned short GetVolume();
    bool SetVolume(unsigned short wVolume);

    // Writes the whole current picture, at its own size, to exactly that
    // file name as a BMP or JPEG file.
    bool Snapshot(const std::string &strFileName, SnapshotType eType);
    const std::string &GetLastSnapshotPath();

    // Fractions of the picture to show in the window: (0,0,0,0) and
    // (1,1,0,0) show the whole picture; otherwise 0 <= left < right <= 1 and
    // 0 <= top < bottom <= 1.
    bool SetDisplayRegion(float fLeft, float fTop, float fRight, float fBottom);
    // Draws the last picture again, with the draw callback.
    void RefreshPlay();
    // Pictures the decoder skips: 0 none, 1 non-reference, 2 B pictures.
    bool ThrowBFrame(unsigned int nLevel);
    // A null callback removes it.
    void RegisterDrawFun(DrawFun pDrawFun, long lUser);

    class CImpl;

private:
    std::unique_ptr<CImpl> m_pImpl;
    std::string m_strLastSnapshotPath;

    friend CImpl *ImplOf(CPlayLocalFile &player);
};

} // namespace Avstage
