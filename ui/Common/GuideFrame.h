#pragma once
// A frame filled with an image from a file, stretched to the frame's size.
// A missing file shows the bare frame. GUI thread only.
#include <QFrame>
#include <QString>

namespace Talvix {

class CGuideFrame : public QFrame
{
    Q_OBJECT

public:
    explicit CGuideFrame(QWidget *pParent = nullptr) : QFrame(pParent) {}

    void SetImagePath(const QString &strPath);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_strImagePath;
};

} // namespace Talvix
