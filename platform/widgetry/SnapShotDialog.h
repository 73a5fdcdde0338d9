#pragma once
// The toolkit's picture viewer: a dialog that shows one picture file, scaled
// into its window; the title is the file name. GUI thread only.
#include "widgetry/BaseDialog.h"

class QLabel;

namespace Widgetry {

class CSnapShotDialog : public CBaseDialog
{
    Q_OBJECT

public:
    explicit CSnapShotDialog(QWidget *pParent = nullptr);

    // A file that cannot be read shows its name alone.
    void SetSnapFile(const QString &strPath);
    QString GetSnapFile() const { return m_strPath; }

protected:
    void resizeEvent(QResizeEvent *pEvent) override;

private:
    void ShowPicture();

    QLabel *m_pPicture;
    QString m_strPath;
    QPixmap m_pixmap;
};

} // namespace Widgetry
