#pragma once

#include <QComboBox>

// An editable drop-down of names that tells when its list is about to open,
// so the list can be read anew for what has been typed, and that offers the
// matching names in a list below it as soon as the user types.
class NameBox : public QComboBox
{
    Q_OBJECT
public:
    explicit NameBox(QWidget *parent = nullptr);

    // Replaces the names offered and keeps the text typed so far.
    void setNames(const QStringList &names);
    void showPopup() override;

Q_SIGNALS:
    void popupAboutToShow();
};
