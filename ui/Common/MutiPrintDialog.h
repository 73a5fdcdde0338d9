#pragma once
// The "Print Capture" dialog: one block of four rows per captured picture
// (capture time, camera name, a description the operator types, the
// picture) in a table, printed through the toolkit's print manager. The
// edit is writable only while the cursor and the selection's other end lie
// in one description cell, so labels, names, times and pictures stay as
// built. GUI thread only.
#include <QString>
#include <QVector>

#include "ui_MutiPrintDialog.h"
#include "widgetry/BaseDialogWithBottom.h"

// One picture to print: three texts in this order.
struct PrintPictureInfo
{
    QString strCameraName;
    QString strCaptureTime; // "yyyy-MM-dd hh:mm:ss", formatted by the caller
    QString strFilePath;

    bool operator==(const PrintPictureInfo &other) const
    {
        return strCameraName == other.strCameraName && strCaptureTime == other.strCaptureTime &&
               strFilePath == other.strFilePath;
    }
};

class CMutiPrintDialog : public Widgetry::CBaseDialogWithBottom
{
    Q_OBJECT

public:
    explicit CMutiPrintDialog(QWidget *pParent = nullptr);
    ~CMutiPrintDialog() override;

    void SetPrintInfos(const QVector<PrintPictureInfo> &infos);
    // Empties the edit and builds the document from the picture list.
    void BuildPrintDocument();

public slots:
    void OnCursorPositionChanged();
    void OnPreview();

protected:
    // Keeps the keys that delete a range from reaching out of a description.
    bool eventFilter(QObject *pWatched, QEvent *pEvent) override;

private:
    Ui::MutiPrintClassUi ui;
    QVector<PrintPictureInfo> m_printInfos;
};
