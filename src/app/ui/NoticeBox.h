#pragma once
// The standard notice: a message box captioned "提示" with the information icon, shown modally.
#include <QString>
#include <functional>

class QWidget;

void ShowNotice(QWidget *parent, const QString &text);

// Tests see the text in place of a modal box while a hook is set; an empty hook restores the box.
using NoticeHook = std::function<void(const QString &text)>;
void SetNoticeHook(NoticeHook hook);
