#pragma once
// Whether a local mail server service holds the SMTP port, and stopping it.
#include <QString>

struct MailServiceStatus {
    int status = 0;     // 2 running, 4 stopped, 0 when the probe failed
    QString unit;       // the systemd unit found
    QString error;      // why the probe failed
};

MailServiceStatus probeLocalMailServer();
bool stopLocalMailServer(const QString& unit);
