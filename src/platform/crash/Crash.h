#pragma once
// The crash reporter: what the rest of the program uses.
//  - main:   return crash::GuardedMain(argc, argv, [&] { crash::TApplicationComCrash app(argc, argv); ...; return app.exec(); });
//  - secrets: crash::RegisterSecret(password) for every password the program learns (stored and
//    decoded forms); they are scrubbed from reports, boxes and mails.
//  - mail:   zorv-regras.ini [Relatorio] Endereco, ServidorSmtp, PortaSmtp, UsuarioSmtp, Remetente,
//    SmtpSsl; the SMTP password in the environment variable ZORV_SMTP_SENHA.
#include "platform/crash/ApplicationComCrash.h"
#include "platform/crash/ErrorDisplay.h"
#include "platform/crash/GuardedMain.h"
#include "platform/crash/Secrets.h"
