/*
 * Shows a notice as an information box, or hands its text to the test hook when one is set.
 */
#include "app/ui/NoticeBox.h"

#include <QMessageBox>

namespace {
NoticeHook &Hook()
{
    static NoticeHook hook;
    return hook;
}
} // namespace

void ShowNotice(QWidget *parent, const QString &text)
{
    if (Hook()) {
        Hook()(text);
        return;
    }
    QMessageBox::information(parent, QStringLiteral("提示"), text);
}

void SetNoticeHook(NoticeHook hook)
{
    Hook() = std::move(hook);
}
