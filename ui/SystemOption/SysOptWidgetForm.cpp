/*
 * Builds the form of the system options in code and gives its controls their translated texts.
 * setupUi makes the stack, its pages and the two buttons, and ends with retranslateUi, which reads
 * the form's pointers and so has to come after the widgets are made. Most rows are described as
 * data: a Field remembers which form member to fill and under which object name, and AddRows turns
 * the descriptions into widgets row by row. The widgets belong to their Qt parents; the form's
 * members merely point to them.
 */
#include "SysOptWidgetForm.h"

#include <functional>
#include <initializer_list>
#include <utility>

#include <QAbstractButton>
#include <QCoreApplication>

namespace Ui {

namespace {

// Shared by the information labels made in InfoLabel, so a change here restyles each page's
// heading at once.
const char kInfoLabelSheet[] =
    "border-width : 4px; \nborder-radius : 4px;\npadding : 4px;\nfont: 75 14pt \"Arial\";";

// The page is made without a parent because addWidget hands it to the stack, which then owns it.
// The order of the calls is the order of the page indexes: pageSystem gets 0, pageGeneral 1.
QWidget *NewPage(QStackedWidget *stack, const char *name)
{
    auto *page = new QWidget;
    page->setObjectName(QLatin1String(name));
    stack->addWidget(page);
    return page;
}

QLabel *InfoLabel(QWidget *page, const char *name, int width, int height)
{
    auto *label = new QLabel(page);
    label->setObjectName(QLatin1String(name));
    label->setStyleSheet(QLatin1String(kInfoLabelSheet));
    label->setFixedSize(width, height);
    // Set outright rather than left to Qt's guess, so that the HTML the window puts in later is
    // always rendered and not shown as source.
    label->setTextFormat(Qt::RichText);
    return label;
}

// W needs a constructor that takes the parent widget. The parent owns the result, so callers never
// delete it.
template <class W> W *Make(QWidget *page, const char *name)
{
    auto *widget = new W(page);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A member of the form and its object name (the member's own): the widget
// is made on the page when its row is laid out.
struct Field
{
    Field() = default;
    // The lambda keeps a reference to the form's pointer, not its present value, which is still
    // null here. The form must therefore outlive the Field; the name is a string literal made by
    // the macro and lives as long as the program.
    template <class W>
    Field(W *&member, const char *objectName)
        : make([&member, objectName](QWidget *page) {
              // One expression makes the widget, stores it in the typed member and returns it as a
              // plain QWidget, the common type the layouts work with.
              return static_cast<QWidget *>(member = Make<W>(page, objectName));
          })
    {
    }
    std::function<QWidget *(QWidget *)> make;
};
// #member turns the member's own name into the object name, so renaming a member also renames the
// object that style sheets or findChild would look up.
#define SYSOPT_FIELD(member) Field(member, #member)

// A label and its field; a row without a label gives the field both columns.
struct FormRow
{
    // Written as {} for a row without a label: make is then an empty function, which AddRows tests
    // before it calls it.
    Field label;
    Field field;
};

// The rows on page's grid from row first on, made in order so that the tab
// order follows them; answers the next free row.
int AddRows(QWidget *page, QGridLayout *grid, int first, std::initializer_list<FormRow> rows)
{
    int row = first;
    for (const FormRow &r : rows) {
        // The label is made before its field and each row before the next, since Qt's default tab
        // order is the order in which the widgets are created. A check box can stand in the label
        // column too, as m_pChkAutoSyncTime does.
        QWidget *label = r.label.make ? r.label.make(page) : nullptr;
        QWidget *field = r.field.make(page);
        if (label != nullptr)
            grid->addWidget(label, row, 0);
        // With a label the field goes to column 1 and spans one column; without one it starts at
        // column 0 and spans two.
        grid->addWidget(field, row, label != nullptr ? 1 : 0, 1, label != nullptr ? 1 : 2);
        ++row;
    }
    return row;
}

// A page whose grid starts with its information label across both columns.
QGridLayout *GridPage(QWidget *page, QLabel *&info, const char *infoName, int width, int height)
{
    // Passing the page to the layout's constructor installs the grid on it, so the widgets added
    // later are laid out without a further call.
    auto *grid = new QGridLayout(page);
    info = InfoLabel(page, infoName, width, height);
    // The label takes row 0 across both columns, which is why callers pass 1 to AddRows as the
    // first free row.
    grid->addWidget(info, 0, 0, 1, 2);
    return grid;
}

// The array in retranslateUi mixes labels, check boxes and push buttons as QWidget pointers, so
// the real type is found here. A widget that is neither a label nor a button, or a null pointer,
// is left alone.
void SetText(QWidget *widget, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(widget))
        button->setText(text);
}

} // namespace

// Call it once per form object: a second call would make new widgets and overwrite the pointers to
// the first ones.
void CSysOptWidget::setupUi(QWidget *pForm)
{
    // A name the caller has already given is kept.
    if (pForm->objectName().isEmpty())
        pForm->setObjectName(QStringLiteral("CSysOptWidget"));
    verticalLayout = new QVBoxLayout(pForm);
    m_pStackedWidget = new QStackedWidget(pForm);
    m_pStackedWidget->setObjectName(QStringLiteral("m_pStackedWidget"));
    verticalLayout->addWidget(m_pStackedWidget);

    pageSystem = NewPage(m_pStackedWidget, "pageSystem");

    pageGeneral = NewPage(m_pStackedWidget, "pageGeneral");
    QGridLayout *general =
        GridPage(pageGeneral, m_pGeneralInfoLabel, "m_pGeneralInfoLabel", 580, 70);
    // Seven rows from row 1 fill rows 1 to 7, so generalEnd is 8.
    const int generalEnd = AddRows(
        pageGeneral, general, 1,
        {
            {{}, SYSOPT_FIELD(m_pChkAutoLogin)},
            {SYSOPT_FIELD(labelNetworkPerf), SYSOPT_FIELD(m_pRankBtnNetworkPerformance)},
            {SYSOPT_FIELD(labelMaximize), SYSOPT_FIELD(m_pCmbMaximization)},
            {SYSOPT_FIELD(m_pChkAutoSyncTime), SYSOPT_FIELD(m_pEditSyncTime)},
            {{}, SYSOPT_FIELD(m_pChkEnableDeviceAutoUpgrade)},
            {SYSOPT_FIELD(m_pLabelUpgradeServerPort), SYSOPT_FIELD(m_pLineEditUpgradeServerPort)},
            {{}, SYSOPT_FIELD(m_pChkPromoteRisk)},
        });
    // The empty row after the last one takes the spare height, which keeps the rows together at
    // the top instead of spread over the page.
    general->setRowStretch(generalEnd, 1);
    // Has to follow AddRows, which is what makes m_pEditSyncTime.
    m_pEditSyncTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    pagePreview = NewPage(m_pStackedWidget, "pagePreview");
    QGridLayout *preview =
        GridPage(pagePreview, m_pPreviewInfoLabel, "m_pPreviewInfoLabel", 580, 70);
    const int previewEnd =
        AddRows(pagePreview, preview, 1,
                {
                    {SYSOPT_FIELD(LabelCapture), SYSOPT_FIELD(m_pCmbPictureFmt)},
                    {SYSOPT_FIELD(m_pLabelDownloadFileMode), SYSOPT_FIELD(m_pCmbDownloadFileMode)},
                    {SYSOPT_FIELD(labelDisplayScale), SYSOPT_FIELD(m_pCmbDisplayScale)},
                    {SYSOPT_FIELD(labelPlayPerf), SYSOPT_FIELD(m_pCmbPlayPerformance)},
                    {{}, SYSOPT_FIELD(m_pChkEnableToolbar)},
                    {{}, SYSOPT_FIELD(m_pChkEnableWheelControlZoom)},
                    {{}, SYSOPT_FIELD(m_pChkDisconnectMultiStreams)},
                    {{}, SYSOPT_FIELD(m_pChkResumePreview)},
                    {{}, SYSOPT_FIELD(m_pChkHardDecodeEnable)},
                    {{}, SYSOPT_FIELD(m_pChkAutoChangeStreamType)},
                    {{}, SYSOPT_FIELD(m_pChkHighlightArea)},
                    {{}, SYSOPT_FIELD(m_pChkRule)},
                });
    preview->setRowStretch(previewEnd, 1);

    pageImage = NewPage(m_pStackedWidget, "pageImage");
    auto *image = new QVBoxLayout(pageImage);
    m_pImageInfoLabel = InfoLabel(pageImage, "m_pImageInfoLabel", 560, 60);
    image->addWidget(m_pImageInfoLabel);
    image->addStretch(1);

    pageFile = NewPage(m_pStackedWidget, "pageFile");
    // GridPage runs while the arguments are evaluated, before AddRows makes any row, so the
    // information label is still the first widget of the page.
    AddRows(pageFile, GridPage(pageFile, m_pFileInfoLabel, "m_pFileInfoLabel", 560, 60), 1,
            {
                {SYSOPT_FIELD(label_6), SYSOPT_FIELD(m_pCmbVideoSavePath)},
                {SYSOPT_FIELD(label_7), SYSOPT_FIELD(m_pCmbPicSavePath)},
                {SYSOPT_FIELD(label_8), SYSOPT_FIELD(m_pCmbConfigFileSavePath)},
            });

    pageToolbar = NewPage(m_pStackedWidget, "pageToolbar");
    auto *toolbar = new QVBoxLayout(pageToolbar);
    m_pToolbarInfoLabel = InfoLabel(pageToolbar, "m_pToolbarInfoLabel", 560, 60);
    toolbar->addWidget(m_pToolbarInfoLabel);
    // These widgets go one below the other in a vertical layout, so the Fields are used singly
    // without FormRow. Each list view follows its heading and its hint.
    for (const Field &field :
         {SYSOPT_FIELD(label_21), SYSOPT_FIELD(label_30), SYSOPT_FIELD(m_pListWidgetPreview),
          SYSOPT_FIELD(label_29), SYSOPT_FIELD(label_31), SYSOPT_FIELD(m_pListWidgetPlayback)})
        toolbar->addWidget(field.make(pageToolbar));

    // The pages of the other option panels, which fill them themselves.
    const std::pair<QWidget **, const char *> emptyPages[] = {
        {&pageNwkSet, "pageNwkSet"},         {&pageKey, "pageKey"},
        {&pageAlarm, "pageAlarm"},           {&pageEmail, "pageEmail"},
        {&pageIntercom, "pageIntercom"},     {&pageAccessControl, "pageAccessControl"},
        {&pageServerAuth, "pageServerAuth"},
    };
    // Writes through the pointer to the form's member, so the other panels find their page in the
    // form once setupUi returns.
    for (const auto &page : emptyPages)
        *page.first = NewPage(m_pStackedWidget, page.second);

    // Made without a parent; addLayout below puts it under the form's layout, which then owns it.
    horizontalLayoutButtons = new QHBoxLayout;
    // The expanding spacer comes first and pushes the buttons to the right edge. It is kept in a
    // member so that it can be moved to another layout later.
    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayoutButtons->addItem(horizontalSpacer);
    m_pDefaultBtn = Make<Widgetry::CPushButton>(pForm, "m_pDefaultBtn");
    m_pSaveBtn = Make<Widgetry::CPushButton>(pForm, "m_pSaveBtn");
    horizontalLayoutButtons->addWidget(m_pDefaultBtn);
    horizontalLayoutButtons->addWidget(m_pSaveBtn);
    verticalLayout->addLayout(horizontalLayoutButtons);

    retranslateUi(pForm);
}
#undef SYSOPT_FIELD

// Can be called again after a change of language, but it sets only the texts listed here; those of
// the information labels come from CSystemOptionWidget.
void CSysOptWidget::retranslateUi(QWidget *pForm)
{
    pForm->setWindowTitle(QCoreApplication::translate("CSysOptWidget", "Form"));
    // QT_TRANSLATE_NOOP only marks a text for the translation tools and leaves the literal as it
    // is; the lookup happens in the loop below. Both must use the context "CSysOptWidget", or the
    // translation is not found. The array copies the pointers when it is built.
    const std::pair<QWidget *, const char *> texts[] = {
        {m_pDefaultBtn, QT_TRANSLATE_NOOP("CSysOptWidget", "Default")},
        {m_pSaveBtn, QT_TRANSLATE_NOOP("CSysOptWidget", "Save")},
        {m_pChkAutoLogin, QT_TRANSLATE_NOOP("CSysOptWidget", "Automatic Login")},
        {labelNetworkPerf, QT_TRANSLATE_NOOP("CSysOptWidget", "Network Performance:")},
        {m_pChkAutoSyncTime, QT_TRANSLATE_NOOP("CSysOptWidget", "Automatic Synchronize Time:")},
        {m_pChkEnableDeviceAutoUpgrade,
         QT_TRANSLATE_NOOP("CSysOptWidget", "Automatically detects the latest firmware version")},
        {m_pChkPromoteRisk,
         QT_TRANSLATE_NOOP("CSysOptWidget", "Promote safety risk when detecting default password")},
        {m_pLabelDownloadFileMode, QT_TRANSLATE_NOOP("CSysOptWidget", "Download File Mode:")},
        {m_pChkEnableToolbar, QT_TRANSLATE_NOOP("CSysOptWidget", "Enable ToolBar")},
        {LabelCapture, QT_TRANSLATE_NOOP("CSysOptWidget", "Capture Mode:")},
        {m_pChkEnableWheelControlZoom,
         QT_TRANSLATE_NOOP("CSysOptWidget", "Enable Wheel Directly Control The Zoom")},
        {m_pChkDisconnectMultiStreams,
         QT_TRANSLATE_NOOP("CSysOptWidget",
                           "Disconnect multiple background video connections in single live view")},
        {m_pChkResumePreview, QT_TRANSLATE_NOOP("CSysOptWidget", "Resume Preview before closing")},
        {labelDisplayScale, QT_TRANSLATE_NOOP("CSysOptWidget", "Display Scale:")},
        {labelPlayPerf, QT_TRANSLATE_NOOP("CSysOptWidget", "Play Performance:")},
        {m_pChkHardDecodeEnable, QT_TRANSLATE_NOOP("CSysOptWidget", "Hard Decode Enable")},
        {m_pChkAutoChangeStreamType, QT_TRANSLATE_NOOP("CSysOptWidget", "Auto Change Stream Type")},
        {m_pChkHighlightArea,
         QT_TRANSLATE_NOOP("CSysOptWidget", "Highlight Motion Detecting Area")},
        {m_pChkRule, QT_TRANSLATE_NOOP("CSysOptWidget", "Display Intelligence Rule")},
        {label_6, QT_TRANSLATE_NOOP("CSysOptWidget", "Video Files Saved to:")},
        {label_7, QT_TRANSLATE_NOOP("CSysOptWidget", "Images Saved to:")},
        {label_8, QT_TRANSLATE_NOOP("CSysOptWidget", "Remote Configuration File Saved to:")},
        {label_21, QT_TRANSLATE_NOOP("CSysOptWidget", "Preview Toolbar:")},
        {label_30, QT_TRANSLATE_NOOP("CSysOptWidget",
                                     "Set preview toolbar display and sorting, you can check the "
                                     "icon and drag the position.")},
        {label_29, QT_TRANSLATE_NOOP("CSysOptWidget", "Playback Toolbar:")},
        {label_31, QT_TRANSLATE_NOOP("CSysOptWidget",
                                     "Set playback toolbar display and sorting, you can check the "
                                     "icon and drag the position.")},
    };
    for (const auto &text : texts)
        SetText(text.first, QCoreApplication::translate("CSysOptWidget", text.second));
}

} // namespace Ui
