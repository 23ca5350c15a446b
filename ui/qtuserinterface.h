/*
 * Declares the Qt-dialog implementation of the seam; every pure method of the base is overridden,
 * and so are the two defaults that otherwise ask nothing.
 */
#pragma once

#include "userinterface.h"

// The seam answered by the user through Qt's standard dialogs.
class QtUserInterface : public UserInterface
{
public:
    void showMessage(QWidget *parent, const QString &text, Icon icon,
                     const QString &title) override;
    void showError(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &title, const QString &question) override;
    bool confirmDefaultNo(QWidget *parent, const QString &title, const QString &question) override;
    // Overridden so a real box is shown instead of the base's -1.
    int choose(QWidget *parent, const QString &title, const QString &question,
               const QStringList &buttons) override;
    std::optional<QString> inputText(QWidget *parent, const QString &title, const QString &label,
                                     const QString &text) override;
    QString openFileName(QWidget *parent, const QString &title, const QString &filter) override;
};
