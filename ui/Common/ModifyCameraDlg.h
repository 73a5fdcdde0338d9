#pragma once
// The connection parameters of one camera: protocol, stream type, playback
// stream type, rotate type, video level and stream protocol, written to the
// camera (and, when chosen in the copy-to dialog, to other cameras) on
// confirm. The camera's new name is saved with them, so that the notice
// tells whether all of it reached the file. A channel that captures pictures gets the layout with its
// picture; one that does not (channel value 6 is 1) the compact layout with
// the video level. GUI thread only.
#include <array>
#include <memory>

#include <QList>
#include <QString>

#include "CameraGroup.h"
#include "CommonTypes.h"
#include "widgetry/BaseDialogWithBottom.h"

namespace Ui {
class CModifyCameraDlg;
class CModifyCameraNoPictureDlg;
} // namespace Ui

namespace Widgetry {
class CComboBox;
class CLabel;
class CPushButton;
class CValidateLineEdit;
} // namespace Widgetry

namespace talvix {
class CGroupCameraOperation;
}

class CChanPicFrame;

class CModifyCameraDlg : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    // camera must not be null.
    explicit CModifyCameraDlg(const talvix::CameraRef &camera, QWidget *pParent = nullptr);
    ~CModifyCameraDlg() override;

    // Fills the name field; the opener calls it before showing the dialog.
    void SetCameraName(const QString &strName);
    // The name field's text, trimmed.
    QString GetCameraName() const;

    // Adds the stream type's bit to the camera's mask of stream types shown;
    // writes only when the bit is new.
    static bool MarkStreamTypeDisplayed(const talvix::CameraRef &camera, int nStreamType);

public slots:
    void OnOKBtnClicked();
    void OnCopytoClicked();
    void OnRefreshChanPicBtn();

protected:
    void keyPressEvent(QKeyEvent *pEvent) override;
    void paintEvent(QPaintEvent *pEvent) override;

private:
    enum Field {
        kProtocol,
        kStreamType,
        kPlaybackStreamType,
        kRotateType,
        kVideoLevel,
        kStreamProtocol,
        kFieldCount
    };
    typedef std::array<int, kFieldCount> Values;

    // The widgets of whichever form is in use.
    struct Controls
    {
        CChanPicFrame *pChanPicFrame = nullptr; // the picture layout only
        Widgetry::CPushButton *pRefreshPicBtn = nullptr;
        Widgetry::CValidateLineEdit *pEditName = nullptr;
        std::array<Widgetry::CComboBox *, kFieldCount> combos{};
        std::array<Widgetry::CLabel *, kFieldCount> labels{};
        Widgetry::CPushButton *pBtnCopy = nullptr;
    };
    template <class Form> void TakeControls(Form &form);

    void Init();
    void LoadValues();
    void UpdateControls();
    // Reads the combos into the current set.
    void ReadControls();
    // The current value of a field as written: one of its table's values.
    int Written(Field field) const;
    // Writes the current set to the dialog's camera.
    bool ApplyToCamera();
    // Writes the current set to each copy target; the names of those that
    // failed are appended.
    void ApplyToCopyTargets(QStringList &failed);
    bool IsCompact() const { return m_nChannelValue6 == 1; }

    talvix::CameraRef m_camera;
    std::unique_ptr<talvix::CGroupCameraOperation> m_pOperation;
    std::unique_ptr<Ui::CModifyCameraDlg> m_pPictureForm;
    std::unique_ptr<Ui::CModifyCameraNoPictureDlg> m_pCompactForm;
    Controls m_ui;
    int m_nChannelValue6 = 0;
    Values m_current;
    Values m_loaded;
    // False for a field whose combo was shown with no current item: it stays
    // as loaded and is not written.
    std::array<bool, kFieldCount> m_written{};
    QList<talvix::ID> m_copyTargets;
    QString m_strName;
};
