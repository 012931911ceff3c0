#pragma once
// Which client lines carry credentials, and how they may be shown. An AUTH line is known by
// what it is, however it is spelt: its first word after any blanks is AUTH in any letter
// case, and any run of blanks stands before the mechanism and the response. Blanks are
// spaces, tabs and every other control byte but CR and LF.
#include <QByteArray>
#include <QByteArrayView>

inline const QByteArray kMascara = "xxx...xxx";

bool linhaAuth(QByteArrayView line);
// The mechanism an AUTH line names, upper case; empty when the line is no AUTH line or names none.
QByteArray mecanismoAuth(QByteArrayView line);
// The AUTH line carries its first response ("AUTH PLAIN <base64>").
bool respostaInicial(QByteArrayView line);
// XOAUTH2 and OAUTHBEARER: one response that carries the token.
bool mecanismoOAuth(const QByteArray& mecanismo);
// "AUTH <mechanism> xxx...xxx", the mechanism only when it is a known one: what stands in its
// place may itself be a credential.
QByteArray authMascarada(QByteArrayView line);
