#pragma once
// Which certificates of an NSS database have their private key there, without its password:
// key4.db keeps a key's id in clear beside its encrypted value.
#include <QByteArray>
#include <QList>
#include <QString>

// The CKA_ID of every private key of the database the softoken parameters name
// (configdir='sql:<folder>'); opened read-only, as Thunderbird may have it open.
QList<QByteArray> idsDaBaseNss(const QString& parametros);
