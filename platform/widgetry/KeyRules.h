#pragma once
// What the keyboard does where the mouse clicks, one rule for every control
// of the program:
// - whatever a click makes do something takes the focus by Tab, shows it,
//   and does on Space (and on Return or Enter, for a button, a tile or a
//   clickable label) what the click does; a choice among segments or items
//   moves by the arrows;
// - Tab and Backtab leave every list and table for the next control (the
//   arrows move its current cell); the current cell shows while the list has
//   the focus, and Space on it does what a click on it does (its box ticks,
//   or the control the cell holds takes the focus, and the list tells the
//   click);
// - Return or Enter presses the push button that has the focus, on a page as
//   in a box (where the box's own rule already does).
// GUI thread only.
#include <functional>
#include <memory>

class QHeaderView;
class QKeyEvent;
class QMetaMethod;
class QObject;
class QWidget;

namespace Widgetry {

enum class ClickKeys {
    Space,          // an item of a list
    SpaceAndReturn, // a button, a tile, a clickable label
};

// pControl takes the focus as a button does and shows it
// (TakeFocusAsAButton); Space (as it goes up, as a button is pressed) and,
// with SpaceAndReturn, Return and Enter call click. Other keys go on to the
// control. A second call replaces the click.
void ClickByKeys(QWidget *pControl, std::function<void()> click, ClickKeys keys = ClickKeys::SpaceAndReturn);
// pControl answers none of those keys and takes no focus: a part whose
// clicks are its holder's (the picture and the text of a tile).
void NoClickByKeys(QWidget *pControl);
bool IsClickedByKeys(const QWidget *pControl);

// For a control whose click is a signal (a clickable label): it answers the
// keys (ClickByKeys, click) while something listens to that signal, and is
// text otherwise. Call the first from connectNotify and the second from
// disconnectNotify with the signal told; heard answers whether anything
// still listens (asked from the event loop: Qt tells a disconnection with
// the connections locked).
void ClickByKeysWhileHeard(QWidget *pControl, const QMetaMethod &told, const QMetaMethod &clickSignal,
                           std::function<void()> click);
void NoClickByKeysWhenUnheard(QWidget *pControl, const QMetaMethod &told, const QMetaMethod &clickSignal,
                              std::function<bool()> heard);

// The segment or item a key chooses in a row or column of count (Left or
// Up the one before current, Right or Down the one after, Home the first,
// End the last, bounded); -1 for any other key, or with Control, Alt or
// Meta held.
int ChoiceByArrows(const QKeyEvent *pKey, int current, int count);

// pControl takes the focus by Tab and by a click, and shows it by an edge
// laid over it (CFocusEdge): for a control that answers its keys itself (a
// choice the arrows move).
void TakeFocusAsAButton(QWidget *pControl);

// The sections of a header that a click makes do something (a box that
// ticks its column, a sort) by keys: while one of them shows, the header
// takes the focus by Tab; the arrows move among them, the current one shows
// by a frame while the header has the focus, and Space or Return clicks it.
// clickable tells whether a click on a section does something; click does
// what the click does.
void ClickSectionsByKeys(QHeaderView *pHeader, std::function<bool(int)> clickable, std::function<void(int)> click);
// What Qt's header does with a click on a section: it tells the press and
// the click, and, showing a sort, sorts by the section (the other way when
// it sorts by it already). Nothing for a header whose sections take no
// clicks.
void ClickSectionAsQtDoes(QHeaderView *pHeader, int section);
// Whether a click on the section sorts by it.
bool SortsBySection(const QHeaderView *pHeader, int section);
// Whether the header takes the focus by Tab, after what its sections do
// changed (a box put in, a sort turned on); also done as it shows.
void RecheckSectionsByKeys(QHeaderView *pHeader);

// The rules for lists, tables and page buttons, in every window of the
// process while the object returned lives (installed on the application; a
// list made before it is not followed).
std::unique_ptr<QObject> KeepTheKeyRules();

} // namespace Widgetry
