-- Rule tables of the company database (Microsoft SQL Server).
-- Run inside the company database; statements end with ";".

CREATE TABLE RegraFormulario (
  CodRegra                 int           NOT NULL,
  Programa                 varchar(100)  NULL,
  NomeRegra                varchar(200)  NULL,
  Observacoes              varchar(4000) NULL,
  ComandoSQL               varchar(max)  NULL,
  MensagemValidacao        varchar(200)  NULL,
  AcaoValidacao            int           NULL,
  FlagAtiva                int           NULL,
  FlagResultadoObrigatorio int           NULL,
  DadosRegra               varchar(max)  NULL,
  StatusTransacao          int           NULL,
  FlagComandoExecucao      int           NULL,
  MomentoValidacao         int           NULL,
  CONSTRAINT PK_RegraFormulario PRIMARY KEY (CodRegra)
);

CREATE TABLE RegraFormularioParametro (
  CodRegra        int          NOT NULL,
  NomeParametro   varchar(100) NOT NULL,
  DadosParametro  varchar(max) NULL,
  StatusTransacao int          NULL,
  CONSTRAINT PK_RegraFormularioParametro PRIMARY KEY (CodRegra, NomeParametro)
);
