-- A few sample rules for the demo database, with the tables of the business application that
-- their commands read and write. Statements end with ";".
CREATE TABLE Cliente (
  CodCliente INTEGER NOT NULL,
  Empresa    INTEGER,
  Nome       VARCHAR(60),
  TipoPessoa CHAR(1),
  CPF        VARCHAR(14),
  Limite     NUMERIC(15,2),
  CONSTRAINT PK_Cliente PRIMARY KEY (CodCliente)
);
CREATE TABLE LogPedido (
  CodPedido INTEGER,
  Usuario   VARCHAR(30)
);
INSERT INTO RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, MensagemValidacao,
  AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao, FlagComandoExecucao, MomentoValidacao)
VALUES (1, 'CadastroCliente', 'CPF obrigatório', 'Clientes pessoa física precisam de CPF.',
  'Select 1 From Cliente Where CodCliente = :CodCliente and TipoPessoa = ''F'' and CPF is null',
  'Informe o CPF do cliente.', 6, 1, 0, '', 1, 0, 2);
INSERT INTO RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, MensagemValidacao,
  AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao, FlagComandoExecucao, MomentoValidacao)
VALUES (2, 'PedidoVenda', 'Limite de crédito', 'Bloqueia pedidos acima do limite.',
  'Select Limite From Cliente Where CodCliente = :CodCliente and Empresa = :@Empresa',
  'O pedido ultrapassa o limite de crédito do cliente.', 2, 1, 1, '', 1, 0, 2);
INSERT INTO RegraFormulario (CodRegra, Programa, NomeRegra, Observacoes, ComandoSQL, MensagemValidacao,
  AcaoValidacao, FlagAtiva, FlagResultadoObrigatorio, DadosRegra, StatusTransacao, FlagComandoExecucao, MomentoValidacao)
VALUES (3, 'PedidoVenda', 'Registrar alteração', NULL,
  'Insert Into LogPedido (CodPedido, Usuario) Values (:CodPedido, :@Usuario)',
  'Não foi possível registrar a alteração.', 4, 0, 0, '', 1, 1, 4);
INSERT INTO RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao)
VALUES (1, 'CodCliente', 'TipoParametro=2#NomeObjeto=EdtCodCliente#FlagRetornaValor=#ValorFixo=#', 1);
INSERT INTO RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao)
VALUES (2, 'CodCliente', 'TipoParametro=2#NomeObjeto=EdtCliente#FlagRetornaValor=#ValorFixo=#', 1);
INSERT INTO RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao)
VALUES (2, 'Limite', 'TipoParametro=3#NomeObjeto=EdtLimite#FlagRetornaValor=Sim#ValorFixo=#', 1);
INSERT INTO RegraFormularioParametro (CodRegra, NomeParametro, DadosParametro, StatusTransacao)
VALUES (3, 'CodPedido', 'TipoParametro=2#NomeObjeto=EdtPedido#FlagRetornaValor=#ValorFixo=#', 1);
