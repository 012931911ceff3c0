#pragma once
// The relay engine: the listener, the one mail-client session and its reset. It holds
// no window and no socket of its own: it is handed the socket array, the user
// interface and the trace.
#include <QObject>
#include <optional>

#include "platform/socket_array.h"
#include "relay/session.h"
#include "relay/trace.h"
#include "relay/user_interface.h"
#include "settings/settings_record.h"

struct EngineOptions {
    int pauseMs = 50;  // the pause before each reply the relay gives its client
};

class RelayEngine : public QObject {
    Q_OBJECT
public:
    RelayEngine(SocketArray& soc, UserInterface& ui, Trace& txtOut, EngineOptions options = {},
                QObject* parent = nullptr);

    // Binds the listener, element 0, to 127.0.0.1:port; throws RunError.
    void escutar(quint16 port);
    void soc_ConnectionRequest(int index, qintptr request);
    void Reiniciar(std::optional<int> argumento = std::nullopt);
    void cmdLimpar_Click();

    Sessao& sessao() { return s_; }
    Mensagem& mensagem() { return m_; }
    const QList<QByteArray>& respostas() const { return respostas_; }
    bool dialogoAberto() const { return dialogoAberto_; }
    SocketArray& soc() { return soc_; }

signals:
    // The program must end with this status (the address is taken while resetting).
    void endRequested(int status);

private:
    void refuse(qintptr request);
    void acceptClient(int index, qintptr request);
    void closeSessionSockets(int limit);
    void keepAlertLines();
    void resetState();
    void onClose(int index);
    void onError(int index, int number, const QString& description, int scode);
    void pausa() const;

    SocketArray& soc_;
    UserInterface& ui_;
    Trace& txtOut_;
    EngineOptions options_;
    Sessao s_;
    Mensagem m_;
    QList<QByteArray> respostas_;
    QByteArray pendingMailFrom_;
    bool dialogoAberto_ = false;
};
