#pragma once
// The toolkit's path combo box: an editable combo box for a file or folder
// path, whose file mode (QFileDialog's, 4 for folders only) says what its
// browse dialog picks.
#include <QComboBox>

namespace Widgetry {

class CPathComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CPathComboBox(QWidget *pParent = nullptr) : QComboBox(pParent) { setEditable(true); }

    void SetFileMode(int nMode) { m_nFileMode = nMode; }
    int GetFileMode() const { return m_nFileMode; }

private:
    int m_nFileMode = 0;
};

} // namespace Widgetry
