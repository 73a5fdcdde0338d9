#pragma once
// The popup under the main window's cloud button that lets the operator pick
// the cloud region before a login; OK starts the login.
#include <memory>

#include <QFrame>

#include "SkyvaneLogin.h"

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Widgetry {
class CComboBox;
class CPushButton;
} // namespace Widgetry

// The widget's form.
class UiRegionSelectWidget
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QLabel *m_pLabelInfo = nullptr;
    Widgetry::CComboBox *m_pComboBoxRegion = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    Widgetry::CPushButton *m_pBtnOK = nullptr;

    void setupUi(QFrame *pWidget);
    void retranslateUi(QFrame *pWidget);
};

namespace Talvix {

class CRegionSelectWidget : public QFrame
{
    Q_OBJECT

public:
    explicit CRegionSelectWidget(QWidget *pParent);
    ~CRegionSelectWidget() override;

    // Fills the region combo once (again while the list is empty).
    void LoadRegions();
    // The chosen area's id; -1 when the current item has no data.
    int GetSelectedAreaId();
    // The fetch of the area list (a task body).
    void FetchAreaList();

    Widgetry::CComboBox *RegionCombo() const;

signals:
    void SignalOK();

public slots:
    void OnOKBtnClicked();

private:
    std::unique_ptr<UiRegionSelectWidget> m_pUi;
    CAreaList m_areaList;
};

} // namespace Talvix
