#pragma once

class QComboBox;

// An editable list opens a drop-down or a completion list while the user
// types. A click outside that list only closes it in Qt: the button clicked
// is not pressed, and the box clicked does not get the focus, so the next
// typing lands in the wrong box. With this, the click closes the list and
// does what it points at. Call after the box's completer is set.
void passClicksThrough(QComboBox *combo);
