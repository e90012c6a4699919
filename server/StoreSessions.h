#pragma once
// Live logins as the server keeps them.
#include <QString>

// A live login at one address: who, with which role and that role's permission list.
struct LiveLogin
{
    QString userName;
    int roleNo = -1;
    QString permissions;
};
