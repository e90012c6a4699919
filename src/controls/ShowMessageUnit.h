#pragma once
// The program's own message box: title strip, icon, two lines, "确定" alone or with "取消".
#include "controls/TBorderlessDialog.h"

class QLabel;
class T360Button;
class TDrawnControl;

class TfrmShowMessage : public TBorderlessDialog
{
    Q_OBJECT
public:
    enum Result { mrOk = 1, mrCancel = 2 };
    enum Buttons { OkOnly = 1, OkCancel = 2 };

    explicit TfrmShowMessage(QWidget *parent = nullptr);

    // Builds, shows modally and returns mrOk or mrCancel (a test's answer while TTestBoxes lives).
    static int Show(QWidget *parent, const QString &title, const QString &content, const QString &second = {},
                    Buttons buttons = OkCancel);

    // "确定" alone and centred, or "确定" and "取消" side by side.
    void SetSingleButton(bool single);
    void SetTexts(const QString &title, const QString &content, const QString &second);
    void SetIcon(const QString &resourceName);

    QLabel *lbltop = nullptr;
    QLabel *imgIcon = nullptr;
    QLabel *lblContent = nullptr;
    QLabel *lblSecond = nullptr;
    T360Button *btnOk = nullptr;
    T360Button *btnCancel = nullptr;

public slots:
    void reject() override;

protected:
    // Enter and Return answer "确定", as the default button of a message box does.
    void keyPressEvent(QKeyEvent *event) override;
    void CloseButtonClicked() override;

private:
    void OkClicked();
};
