#pragma once
// The program's application-wide look, as the start-up sets it: the
// application font and the style with the toolkit's style sheet. Apart from
// the application object, so that widget tests render windows under the
// same look.
#include <QFont>
#include <QString>

namespace Talvix {

// A font of that family at 9 points, antialiased sans-serif.
QFont ApplicationFont(const QString &family);
// The program's own font (Arial 9 points, no kerning) on the application.
void ApplyApplicationFont();
// The style "CTalvixStyle" when a style plug-in gives it (a debug line
// otherwise, and Qt's style stays), then the toolkit's style sheet: every
// file of its style folder but the macOS one.
void ApplyApplicationStyle();

} // namespace Talvix
