/*
 * Maps socket and run-time error numbers to the Portuguese texts shown to the user. The table is
 * built once and searched by exact number. Erros converts the matching text from UTF-8 and turns
 * each "/" into a CR LF line break, so one entry can span several lines in a message box.
 */
#include "relay/erros.h"

#include <map>

namespace {
// "/" in a text marks a line break.
const std::map<long, const char*>& table() {
    // A function-local static is built on the first call only, and C++ makes that first
    // initialisation safe even if two threads reach it together.
    static const std::map<long, const char*> t = {
        {7, "Erro de memória!"},
        {380, "Valor da propriedade inválido!"},
        {383, "A propriedade é apenas de leitura!"},
        {394, "Não foi possivel ler a propriedade!"},
        {1004, "A operação foi cancelada!"},
        {10014, "Endereço de BROADCAST,/com FLAG não definida!"},
        {10035, "Operação iniciada vai bloquear – socket!"},
        {10036, "Operação bloqueante Winsock, em curso!"},
        {10037, "Operação concluída./Não há operação bloqueante a executar!"},
        {10038, "O descritor não é um socket!"},
        {10040, "O datagrama é demasiado grande para o BUFFER/e vai ser truncado!"},
        {10043, "A porta especificada não é suportada!"},
        {10048, "O endereço está a ser utilizado!"},
        {10049, "Endereço indisponível a partir da máquina local!"},
        {10050, "Falha no subsistema de rede!"},
        {10051, "Neste momento a rede encontra-se/inacessível neste computador!"},
        {10052, "Expirou o tempo limite da conexão/[Set SO_KEEPALIVE]!"},
        {10053, "A conexão foi cancelada!/Expirou o tempo limite ou falha indefinida."},
        {10054, "A conexão foi cancelada pelo sistema remoto!"},
        {10055, "Não há espaço disponível no BUFFER!"},
        {10056, "O socket já está conectado!"},
        {10057, "O socket não está conectado!"},
        {10058, "O socket foi desligado!"},
        {10060, "O socket foi desligado [TIMEOUT]!"},
        {10061, "A conexão foi rejeitada!"},
        {10093, "O socket deve ser inicializado [WinsockInit]!"},
        {11001, "DNS auth – Impossível aceder a máquina destino!"},
        {11002, "DNS n-auth – Impossível aceder a máquina destino!"},
        {11003, "Erros irrecuperáveis!"},
        {11004, "DNS - Falha nos endereços dos servidores/Não foi encontrado nenhum registo/do tipo pretendido!"},
        {40006, "Protocolo ou estado da conexão errado!"},
        {40014, "Erro no formato dos argumentos!"},
        {40017, "Operação realizada com sucesso."},
        {40018, "Tipo de dados não suportado!"},
        {40020, "Operação inválida para o estado corrente!"},
        {40021, "Argumento inválido!"},
        {40026, "Erro no protocolo para a transação pretendida!"},
    };
    return t;
}
}  // namespace

QString Erros(long number) {
    const auto it = table().find(number);
    // A number missing from the table gives an empty string, which callers can place after "Erro:
    // n" in their message without adding a text.
    if (it == table().end()) return {};
    // The literals hold accented letters, hence fromUtf8. As an example, 10037 becomes "Operação
    // concluída.", CR LF, then "Não há operação bloqueante a executar!", and 11004 becomes three
    // lines.
    return QString::fromUtf8(it->second).replace(QLatin1Char('/'), QStringLiteral("\r\n"));
}
