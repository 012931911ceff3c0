#pragma once
// zarp-config without its window, for an administrator or a script: nothing is asked; 0 on
// success, 1 with the reason on standard error.
#include <QString>

#include "platform/tool_output.h"

ToolOutput listar();
ToolOutput redireccionarChave(const QString& chave);
// An empty key puts back every redirected account.
ToolOutput reporChave(const QString& chave);
