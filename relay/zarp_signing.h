#pragma once
// The engine's signing step for mail with ZARP, wired to the certificate stores, the
// user's windows and the log writer.
#include "platform/certificate_component.h"
#include "relay/relay_engine.h"

RelayEngine::Assinar assinaturaZarp(CertificateComponent& certs, UserInterface& ui);
