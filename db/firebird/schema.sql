-- Rule tables of the company database (Firebird / InterBase).
-- The database itself is created beforehand with DEFAULT CHARACTER SET WIN1252 and SQL dialect 3;
-- this script only creates the tables. Statements end with ";".

CREATE TABLE RegraFormulario (
  CodRegra                 INTEGER NOT NULL,
  Programa                 VARCHAR(100),
  NomeRegra                VARCHAR(200),
  Observacoes              VARCHAR(4000),
  ComandoSQL               BLOB SUB_TYPE TEXT,
  MensagemValidacao        VARCHAR(200),
  AcaoValidacao            INTEGER,
  FlagAtiva                INTEGER,
  FlagResultadoObrigatorio INTEGER,
  DadosRegra               BLOB SUB_TYPE TEXT,
  StatusTransacao          INTEGER,
  FlagComandoExecucao      INTEGER,
  MomentoValidacao         INTEGER,
  CONSTRAINT PK_RegraFormulario PRIMARY KEY (CodRegra)
);

CREATE TABLE RegraFormularioParametro (
  CodRegra        INTEGER NOT NULL,
  NomeParametro   VARCHAR(100) NOT NULL,
  DadosParametro  BLOB SUB_TYPE TEXT,
  StatusTransacao INTEGER,
  CONSTRAINT PK_RegraFormularioParametro PRIMARY KEY (CodRegra, NomeParametro)
);
