/*
 * Declares the Evolution entry among the Linux mail clients.
 */
#pragma once
#include "config/linux_clients.h"

ClienteLinux clienteEvolution();
