-- Quelmora fair database: the procedures the counter program calls. The program reaches the
-- database through these alone.
--
-- Every row-returning procedure carries its row count in every row (the COUNT_... column); the
-- program reads the count from the first row and then reads exactly that many rows. The count is
-- taken with COUNT(*) OVER () in the same query that yields the rows, so it always equals the
-- number of rows, even when another workstation commits in between.
-- The file is UTF-8: run it over a UTF8 connection (isql-fb -ch UTF8, as scripts/create-db
-- does); SET NAMES below only governs connections opened after it.
SET NAMES UTF8;
SET SQL DIALECT 3;

SET TERM ^ ;

CREATE PROCEDURE GET_WORKERS_DATA
RETURNS (
    COUNT_WORKERS_DATA_TO_RETURN INTEGER,
    REFERENCE_NUMBER_TO_RETURN   INTEGER,
    NAME_TO_RETURN               VARCHAR(60),
    SURNAME_TO_RETURN            VARCHAR(80),
    ADDRESS_TO_RETURN            VARCHAR(100),
    POSTCODE_TO_RETURN           VARCHAR(10),
    STREET_TO_RETURN             VARCHAR(100),
    INSTITUTION_TO_RETURN        VARCHAR(100)
)
AS
BEGIN
    FOR SELECT COUNT(*) OVER (), REFERENCE_NUMBER, NAME, SURNAME, ADDRESS, POSTCODE, STREET,
               INSTITUTION
          FROM WORKERS
         ORDER BY WORKER_ID
          INTO :COUNT_WORKERS_DATA_TO_RETURN, :REFERENCE_NUMBER_TO_RETURN, :NAME_TO_RETURN,
               :SURNAME_TO_RETURN, :ADDRESS_TO_RETURN, :POSTCODE_TO_RETURN, :STREET_TO_RETURN,
               :INSTITUTION_TO_RETURN
    DO
        SUSPEND;
END^

-- The three sales listings show purchases that stand (not cancelled), oldest order first.
CREATE PROCEDURE GET_WORKERS_ORDERS
RETURNS (
    COUNT_WORKER_ORDERS_TO_RETURN INTEGER,
    USER_ID_TO_RETURN             INTEGER,
    LABEL_TO_RETURN               VARCHAR(200),
    DATE_TO_RETURN                DATE
)
AS
BEGIN
    FOR SELECT COUNT(*) OVER (), USER_ID, LABEL, CAST(PURCHASED_AT AS DATE)
          FROM PURCHASES
         WHERE CANCELLED_AT IS NULL
         ORDER BY ORDER_ID
          INTO :COUNT_WORKER_ORDERS_TO_RETURN, :USER_ID_TO_RETURN, :LABEL_TO_RETURN,
               :DATE_TO_RETURN
    DO
        SUSPEND;
END^

-- One worker's standing purchases; with the article bought and the number of the transaction that
-- recorded each, by which a workstation that lost a write's answer finds out whether it stands.
CREATE PROCEDURE GET_WORKER_ORDERS (I_USER_ID INTEGER)
RETURNS (
    COUNT_WORKER_ORDERS_TO_RETURN INTEGER,
    USER_ID_TO_RETURN             INTEGER,
    LABEL_TO_RETURN               VARCHAR(200),
    DATE_TO_RETURN                DATE,
    NAME_TO_RETURN                VARCHAR(100),
    WRITE_TRANSACTION_TO_RETURN   BIGINT
)
AS
BEGIN
    FOR SELECT COUNT(*) OVER (), USER_ID, LABEL, CAST(PURCHASED_AT AS DATE), NAME,
               WRITE_TRANSACTION
          FROM PURCHASES
         WHERE CANCELLED_AT IS NULL AND USER_ID = :I_USER_ID
         ORDER BY ORDER_ID
          INTO :COUNT_WORKER_ORDERS_TO_RETURN, :USER_ID_TO_RETURN, :LABEL_TO_RETURN,
               :DATE_TO_RETURN, :NAME_TO_RETURN, :WRITE_TRANSACTION_TO_RETURN
    DO
        SUSPEND;
END^

-- Both days belong to the range. The condition on the timestamp itself keeps the index usable.
CREATE PROCEDURE GET_ORDERS_BY_DATE_RANGE (I_DATE_FROM DATE, I_DATE_TO DATE)
RETURNS (
    COUNT_WORKER_ORDERS_TO_RETURN INTEGER,
    USER_ID_TO_RETURN             INTEGER,
    LABEL_TO_RETURN               VARCHAR(200),
    DATE_TO_RETURN                DATE
)
AS
BEGIN
    FOR SELECT COUNT(*) OVER (), USER_ID, LABEL, CAST(PURCHASED_AT AS DATE)
          FROM PURCHASES
         WHERE CANCELLED_AT IS NULL
           AND PURCHASED_AT >= CAST(:I_DATE_FROM AS TIMESTAMP)
           AND PURCHASED_AT < CAST(DATEADD(1 DAY TO :I_DATE_TO) AS TIMESTAMP)
         ORDER BY ORDER_ID
          INTO :COUNT_WORKER_ORDERS_TO_RETURN, :USER_ID_TO_RETURN, :LABEL_TO_RETURN,
               :DATE_TO_RETURN
    DO
        SUSPEND;
END^

-- The purchases that can still be cancelled, with their order numbers and the article each
-- bought (two articles can share a label key).
CREATE PROCEDURE GET_WORKERS_ORDERS_ID
RETURNS (
    COUNT_WORKER_ORDERS_TO_RETURN INTEGER,
    ORDER_ID_TO_RETURN            INTEGER,
    USER_ID_TO_RETURN             INTEGER,
    LABEL_TO_RETURN               VARCHAR(200),
    DATE_TO_RETURN                TIMESTAMP,
    NAME_TO_RETURN                VARCHAR(100)
)
AS
BEGIN
    FOR SELECT COUNT(*) OVER (), ORDER_ID, USER_ID, LABEL, PURCHASED_AT, NAME
          FROM PURCHASES
         WHERE CANCELLED_AT IS NULL
         ORDER BY ORDER_ID
          INTO :COUNT_WORKER_ORDERS_TO_RETURN, :ORDER_ID_TO_RETURN, :USER_ID_TO_RETURN,
               :LABEL_TO_RETURN, :DATE_TO_RETURN, :NAME_TO_RETURN
    DO
        SUSPEND;
END^

-- The articles under one label key; no rows when the key is unknown.
CREATE PROCEDURE GET_PRODUCT_INFO (I_LABEL INTEGER)
RETURNS (
    COUNT_AMOUNT_OF_ARTICLES INTEGER,
    ODWO_ID_TO_RETURN        INTEGER,
    CODE_TO_RETURN           VARCHAR(50),
    NAME_TO_RETURN           VARCHAR(100),
    NAME_OF_FABRIC_TO_RETURN VARCHAR(80),
    NAME_OF_CORPUS_TO_RETURN VARCHAR(80),
    AMOUNT_TO_RETURN         INTEGER,
    QBM_TO_RETURN            NUMERIC(18, 2),
    PRICE_TO_RETURN          NUMERIC(18, 2)
)
AS
BEGIN
    FOR SELECT COUNT(*) OVER (), ODWO_ID, CODE, NAME, NAME_OF_FABRIC, NAME_OF_CORPUS, AMOUNT,
               QBM, PRICE
          FROM ARTICLES
         WHERE ODWO_ID = :I_LABEL
         ORDER BY ARTICLE_ID
          INTO :COUNT_AMOUNT_OF_ARTICLES, :ODWO_ID_TO_RETURN, :CODE_TO_RETURN, :NAME_TO_RETURN,
               :NAME_OF_FABRIC_TO_RETURN, :NAME_OF_CORPUS_TO_RETURN, :AMOUNT_TO_RETURN,
               :QBM_TO_RETURN, :PRICE_TO_RETURN
    DO
        SUSPEND;
END^

CREATE PROCEDURE GET_ALL_PRODUCTS_INFO
RETURNS (
    COUNT_AMOUNT_OF_ARTICLES    INTEGER,
    ODWO_ID_TO_RETURN           INTEGER,
    CODE_TO_RETURN              VARCHAR(50),
    NAME_TO_RETURN              VARCHAR(100),
    NAME_OF_FABRIC_TO_RETURN    VARCHAR(80),
    NAME_OF_FABRIC2_TO_RETURN   VARCHAR(80),
    NAME_OF_CORPUS_TO_RETURN    VARCHAR(80),
    AMOUNT_TO_RETURN            INTEGER,
    PARENT_OF_ARTICLE_TO_RETURN INTEGER,
    QBM_TO_RETURN               NUMERIC(18, 2),
    PRICE_TO_RETURN             NUMERIC(18, 2)
)
AS
BEGIN
    FOR SELECT COUNT(*) OVER (), ODWO_ID, CODE, NAME, NAME_OF_FABRIC, NAME_OF_FABRIC2,
               NAME_OF_CORPUS, AMOUNT, PARENT_OF_ARTICLE_ID, QBM, PRICE
          FROM ARTICLES
         ORDER BY ARTICLE_ID
          INTO :COUNT_AMOUNT_OF_ARTICLES, :ODWO_ID_TO_RETURN, :CODE_TO_RETURN, :NAME_TO_RETURN,
               :NAME_OF_FABRIC_TO_RETURN, :NAME_OF_FABRIC2_TO_RETURN, :NAME_OF_CORPUS_TO_RETURN,
               :AMOUNT_TO_RETURN, :PARENT_OF_ARTICLE_TO_RETURN, :QBM_TO_RETURN, :PRICE_TO_RETURN
    DO
        SUSPEND;
END^

-- How many articles already have this ODWO_ID and name (0 or 1). The other parameters are part
-- of the call but do not identify an article.
CREATE PROCEDURE CHECK_DATA_BEFORE_IMPORT (
    I_ODWO_ID              INTEGER,
    I_CODE                 VARCHAR(80),
    I_NAME                 VARCHAR(80),
    I_NAME_OF_FABRIC       VARCHAR(80),
    I_NAME_OF_FABRIC2      VARCHAR(80),
    I_NAME_OF_CORPUS       VARCHAR(80),
    I_AMOUNT               INTEGER,
    I_PARENT_OF_ARTICLE_ID INTEGER
)
RETURNS (COUNT_ARTICLE_TO_RETURN INTEGER)
AS
BEGIN
    SELECT COUNT(*)
      FROM ARTICLES
     WHERE ODWO_ID = :I_ODWO_ID AND NAME = :I_NAME
      INTO :COUNT_ARTICLE_TO_RETURN;
    SUSPEND;
END^

CREATE PROCEDURE CURRENT_SERVER_DATE
RETURNS (CURRENT_DATE_TO_RETURN DATE)
AS
BEGIN
    CURRENT_DATE_TO_RETURN = CURRENT_DATE;
    SUSPEND;
END^

-- Sells one piece of the article (ODWO_ID, name) to the worker under the key the workstation made
-- for this write, when a piece is left. The amount is tested and taken down in the same statement
-- that records the purchase, so no other workstation's sale can come in between: a workstation
-- whose write meets another's open write of the same article gets a lock conflict (no-wait
-- transactions), never a second sale of the last piece.
--   RECORDED  the purchase is recorded with the key and the number of its transaction (it stands
--             once the caller's transaction commits);
--   SOLD_OUT  no piece was left: nothing is recorded, and the key is fenced at once (as
--             CLAIM_WRITE_KEY would), so a write whose answer is lost settles as not recorded.
-- The key is taken first: a key already taken by a write or a fence fails the call before anything
-- else changes. An unknown article fails it with E_ARTICLE_NOT_FOUND.
CREATE PROCEDURE TRY_WORKERS_PURCHASE (
    I_WRITE_KEY VARCHAR(32),
    I_USER_ID   INTEGER,
    I_ODWO_ID   INTEGER,
    I_LABEL     VARCHAR(200),
    I_NAME      VARCHAR(100)
)
RETURNS (STATE_TO_RETURN VARCHAR(8))
AS
    DECLARE V_ARTICLE_ID INTEGER;
BEGIN
    IF (I_WRITE_KEY IS NULL OR I_WRITE_KEY NOT SIMILAR TO '[0-9A-F]{32}') THEN
        EXCEPTION E_WRITE_KEY_INVALID;
    INSERT INTO WRITE_KEYS (WRITE_KEY) VALUES (:I_WRITE_KEY);

    SELECT ARTICLE_ID
      FROM ARTICLES
     WHERE ODWO_ID = :I_ODWO_ID AND NAME = :I_NAME
      INTO :V_ARTICLE_ID;
    IF (V_ARTICLE_ID IS NULL) THEN
        EXCEPTION E_ARTICLE_NOT_FOUND
            'Brak artykułu o ODWO_ID ' || COALESCE(I_ODWO_ID, '') || ' i nazwie "'
            || COALESCE(I_NAME, '') || '"';

    UPDATE ARTICLES
       SET AMOUNT = AMOUNT - 1
     WHERE ARTICLE_ID = :V_ARTICLE_ID AND AMOUNT > 0;
    IF (ROW_COUNT = 0) THEN
    BEGIN
        UPDATE WRITE_KEYS SET FENCED_AT = CURRENT_TIMESTAMP WHERE WRITE_KEY = :I_WRITE_KEY;
        STATE_TO_RETURN = 'SOLD_OUT';
        EXIT;
    END

    INSERT INTO PURCHASES (USER_ID, ARTICLE_ID, LABEL, NAME, PURCHASED_AT, WRITE_TRANSACTION,
                           WRITE_KEY)
    VALUES (:I_USER_ID, :V_ARTICLE_ID, :I_LABEL, :I_NAME, CURRENT_TIMESTAMP, CURRENT_TRANSACTION,
            :I_WRITE_KEY);
    STATE_TO_RETURN = 'RECORDED';
END^

-- Sells one piece of the article (ODWO_ID, name) to the worker, as TRY_WORKERS_PURCHASE does, and
-- fails with E_ARTICLE_SOLD_OUT when none is left. The write's key is the one
-- WORKERS_PURCHASE_WITH_KEY put into the transaction's context; a caller that gives none gets a
-- new one.
CREATE PROCEDURE WORKERS_PURCHASE (
    I_USER_ID INTEGER,
    I_ODWO_ID INTEGER,
    I_LABEL   VARCHAR(200),
    I_NAME    VARCHAR(100)
)
AS
    DECLARE V_WRITE_KEY VARCHAR(32);
    DECLARE V_STATE VARCHAR(8);
    DECLARE V_DONE INTEGER;
BEGIN
    V_WRITE_KEY = RDB$GET_CONTEXT('USER_TRANSACTION', 'QUELMORA_WRITE_KEY');
    IF (V_WRITE_KEY IS NULL) THEN
        V_WRITE_KEY = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    ELSE
        -- a key serves one write
        V_DONE = RDB$SET_CONTEXT('USER_TRANSACTION', 'QUELMORA_WRITE_KEY', NULL);
    EXECUTE PROCEDURE TRY_WORKERS_PURCHASE (:V_WRITE_KEY, :I_USER_ID, :I_ODWO_ID, :I_LABEL, :I_NAME)
        RETURNING_VALUES :V_STATE;
    IF (V_STATE = 'SOLD_OUT') THEN
        EXCEPTION E_ARTICLE_SOLD_OUT
            'Artykuł o ODWO_ID ' || I_ODWO_ID || ' i nazwie "' || I_NAME
            || '" został już wyprzedany';
END^

-- WORKERS_PURCHASE under the key the workstation made for this write, in one call: the key goes
-- into the transaction's context, where WORKERS_PURCHASE takes it.
CREATE PROCEDURE WORKERS_PURCHASE_WITH_KEY (
    I_WRITE_KEY VARCHAR(32),
    I_USER_ID   INTEGER,
    I_ODWO_ID   INTEGER,
    I_LABEL     VARCHAR(200),
    I_NAME      VARCHAR(100)
)
AS
    DECLARE V_DONE INTEGER;
BEGIN
    IF (I_WRITE_KEY IS NULL OR I_WRITE_KEY NOT SIMILAR TO '[0-9A-F]{32}') THEN
        EXCEPTION E_WRITE_KEY_INVALID;
    V_DONE = RDB$SET_CONTEXT('USER_TRANSACTION', 'QUELMORA_WRITE_KEY', I_WRITE_KEY);
    EXECUTE PROCEDURE WORKERS_PURCHASE (:I_USER_ID, :I_ODWO_ID, :I_LABEL, :I_NAME);
END^

-- Settles a write whose answer was lost, by its key, in a short transaction of the caller's own:
-- RECORDED  the write stands with its purchase;
-- RELEASED  it stands, and its purchase has been cancelled since;
-- FENCED    the key is claimed now (final once the caller commits) or was claimed before: no
--           write with this key can commit any more;
-- HELD      a write still in the server's hands holds the key, and did not end within the
--           caller's lock timeout: nothing is known yet, ask again later.
CREATE PROCEDURE CLAIM_WRITE_KEY (I_WRITE_KEY VARCHAR(32))
RETURNS (STATE_TO_RETURN VARCHAR(8))
AS
    DECLARE V_CLAIMED SMALLINT = 0;
    DECLARE V_FOUND SMALLINT = 0;
    DECLARE V_FENCED_AT TIMESTAMP;
    DECLARE V_CANCELLED_AT TIMESTAMP;
BEGIN
    IF (I_WRITE_KEY IS NULL OR I_WRITE_KEY NOT SIMILAR TO '[0-9A-F]{32}') THEN
        EXCEPTION E_WRITE_KEY_INVALID;
    -- The claim waits for a write that holds the key, as long as the caller's lock timeout lets
    -- it: the write's rollback lets the claim in, its commit makes the claim fail. Only the key
    -- found taken (or still held when the wait ends) is caught: any other failure (the claim
    -- cancelled, its attachment shut down) fails the call, which then has no answer.
    BEGIN
        INSERT INTO WRITE_KEYS (WRITE_KEY, FENCED_AT) VALUES (:I_WRITE_KEY, CURRENT_TIMESTAMP);
        V_CLAIMED = 1;
        WHEN GDSCODE unique_key_violation, GDSCODE no_dup, GDSCODE lock_conflict,
             GDSCODE lock_timeout, GDSCODE deadlock, GDSCODE update_conflict DO
            V_CLAIMED = 0;
    END
    IF (V_CLAIMED = 1) THEN
        STATE_TO_RETURN = 'FENCED';
    ELSE BEGIN
        SELECT 1, FENCED_AT
          FROM WRITE_KEYS
         WHERE WRITE_KEY = :I_WRITE_KEY
          INTO :V_FOUND, :V_FENCED_AT;
        IF (V_FOUND = 0) THEN
            STATE_TO_RETURN = 'HELD';
        ELSE IF (V_FENCED_AT IS NOT NULL) THEN
            STATE_TO_RETURN = 'FENCED';
        ELSE BEGIN
            SELECT CANCELLED_AT FROM PURCHASES WHERE WRITE_KEY = :I_WRITE_KEY
              INTO :V_CANCELLED_AT;
            STATE_TO_RETURN = IIF(V_CANCELLED_AT IS NULL, 'RECORDED', 'RELEASED');
        END
    END
    SUSPEND;
END^

-- Settles a write of the program's previous version, which knew a write whose answer was lost by
-- the number of its transaction rather than by a key:
-- RECORDED  a purchase of that transaction, worker, label and article stands;
-- RELEASED  it was recorded, and has been cancelled since;
-- HELD      the transaction is still active: its commit may still come;
-- NONE      the transaction ended without recording it, for good.
-- The active transactions are read first: one that has ended has committed or rolled back for
-- good, so a purchase of it not found afterwards never will be. Call it in a transaction started
-- for the call: the server's list of active transactions is read as it stood when the calling
-- transaction first looked at it.
CREATE PROCEDURE SETTLE_WRITE_TRANSACTION (
    I_WRITE_TRANSACTION BIGINT,
    I_USER_ID           INTEGER,
    I_LABEL             VARCHAR(200),
    I_NAME              VARCHAR(100)
)
RETURNS (STATE_TO_RETURN VARCHAR(8))
AS
    DECLARE V_FOUND SMALLINT = 0;
    DECLARE V_CANCELLED_AT TIMESTAMP;
BEGIN
    IF (EXISTS (SELECT 1 FROM MON$TRANSACTIONS
                 WHERE MON$TRANSACTION_ID = :I_WRITE_TRANSACTION)) THEN
        STATE_TO_RETURN = 'HELD';
    ELSE BEGIN
        SELECT FIRST 1 1, CANCELLED_AT
          FROM PURCHASES
         WHERE WRITE_TRANSACTION = :I_WRITE_TRANSACTION AND USER_ID = :I_USER_ID
           AND LABEL = :I_LABEL AND NAME = :I_NAME
         ORDER BY CANCELLED_AT NULLS FIRST
          INTO :V_FOUND, :V_CANCELLED_AT;
        IF (V_FOUND = 0) THEN
            STATE_TO_RETURN = 'NONE';
        ELSE
            STATE_TO_RETURN = IIF(V_CANCELLED_AT IS NULL, 'RECORDED', 'RELEASED');
    END
    SUSPEND;
END^

-- Cancels one purchase and returns its piece to the article it took it from. The article given
-- must be the one the order bought; otherwise, and for an unknown or already cancelled order,
-- nothing changes.
CREATE PROCEDURE ROLLBACK_WORKER_PURCHASE (
    I_ORDER_ID INTEGER,
    I_ODWO_ID  INTEGER,
    I_NAME     VARCHAR(100)
)
AS
    DECLARE V_FOUND SMALLINT = 0;
    DECLARE V_ORDER_ARTICLE_ID INTEGER;
    DECLARE V_CANCELLED_AT TIMESTAMP;
    DECLARE V_ARTICLE_ID INTEGER;
BEGIN
    SELECT 1, ARTICLE_ID, CANCELLED_AT
      FROM PURCHASES
     WHERE ORDER_ID = :I_ORDER_ID
      INTO :V_FOUND, :V_ORDER_ARTICLE_ID, :V_CANCELLED_AT;
    IF (V_FOUND = 0) THEN
        EXCEPTION E_ORDER_NOT_FOUND 'Brak zakupu o numerze ' || COALESCE(I_ORDER_ID, '');
    IF (V_CANCELLED_AT IS NOT NULL) THEN
        EXCEPTION E_ORDER_CANCELLED 'Zakup o numerze ' || I_ORDER_ID || ' został już anulowany';

    SELECT ARTICLE_ID
      FROM ARTICLES
     WHERE ODWO_ID = :I_ODWO_ID AND NAME = :I_NAME
      INTO :V_ARTICLE_ID;
    IF (V_ARTICLE_ID IS DISTINCT FROM V_ORDER_ARTICLE_ID) THEN
        EXCEPTION E_ORDER_OTHER_ARTICLE
            'Zakup o numerze ' || I_ORDER_ID || ' nie dotyczy artykułu o ODWO_ID '
            || COALESCE(I_ODWO_ID, '') || ' i nazwie "' || COALESCE(I_NAME, '') || '"';

    -- Tested again in the update: another workstation may have cancelled it meanwhile.
    UPDATE PURCHASES
       SET CANCELLED_AT = CURRENT_TIMESTAMP
     WHERE ORDER_ID = :I_ORDER_ID AND CANCELLED_AT IS NULL;
    IF (ROW_COUNT = 0) THEN
        EXCEPTION E_ORDER_CANCELLED 'Zakup o numerze ' || I_ORDER_ID || ' został już anulowany';

    UPDATE ARTICLES
       SET AMOUNT = AMOUNT + 1
     WHERE ARTICLE_ID = :V_ORDER_ARTICLE_ID;
END^

CREATE PROCEDURE IMPORT_DATA_FROM_CSV (
    I_ODWO_ID              INTEGER,
    I_CODE                 VARCHAR(80),
    I_NAME                 VARCHAR(80),
    I_NAME_OF_FABRIC       VARCHAR(80),
    I_NAME_OF_FABRIC2      VARCHAR(80),
    I_NAME_OF_CORPUS       VARCHAR(80),
    I_AMOUNT               INTEGER,
    I_PARENT_OF_ARTICLE_ID INTEGER,
    I_QBM                  NUMERIC(18, 2),
    I_PRICE                NUMERIC(18, 2)
)
AS
BEGIN
    INSERT INTO ARTICLES (ODWO_ID, CODE, NAME, NAME_OF_FABRIC, NAME_OF_FABRIC2, NAME_OF_CORPUS,
                          AMOUNT, PARENT_OF_ARTICLE_ID, QBM, PRICE)
    VALUES (:I_ODWO_ID, :I_CODE, :I_NAME, :I_NAME_OF_FABRIC, :I_NAME_OF_FABRIC2,
            :I_NAME_OF_CORPUS, :I_AMOUNT, :I_PARENT_OF_ARTICLE_ID, :I_QBM, :I_PRICE);
    WHEN GDSCODE UNIQUE_KEY_VIOLATION DO
        EXCEPTION E_ARTICLE_EXISTS
            'Artykuł o ODWO_ID ' || I_ODWO_ID || ' i nazwie "' || I_NAME || '" już istnieje';
END^

-- An article without a code matches an empty I_CODE: the program shows a missing code as an
-- empty cell and passes that cell back.
CREATE PROCEDURE MODIFY_ARTICLE_PRICE (
    I_ODWO_ID INTEGER,
    I_CODE    VARCHAR(50),
    I_NAME    VARCHAR(100),
    I_PRICE   NUMERIC(18, 2)
)
AS
BEGIN
    UPDATE ARTICLES
       SET PRICE = :I_PRICE
     WHERE ODWO_ID = :I_ODWO_ID AND NAME = :I_NAME
       AND COALESCE(CODE, '') = COALESCE(:I_CODE, '');
    IF (ROW_COUNT = 0) THEN
        EXCEPTION E_ARTICLE_NOT_FOUND
            'Brak artykułu o ODWO_ID ' || COALESCE(I_ODWO_ID, '') || ', kodzie "'
            || COALESCE(I_CODE, '') || '" i nazwie "' || COALESCE(I_NAME, '') || '"';
END^

-- The schema's version and the database's own identity, made once when the schema is created (an
-- upgrade in place keeps an identity the database already has): backup and restore keep it
-- whatever file or host the database then lives in, so the workstations' journals of unresolved
-- writes stay valid; another database, even one put in the same file, has another.
EXECUTE BLOCK
AS
    DECLARE V_ID VARCHAR(32);
BEGIN
    BEGIN
        EXECUTE STATEMENT 'SELECT DATABASE_ID_TO_RETURN FROM GET_DATABASE_IDENTITY' INTO :V_ID;
        WHEN ANY DO
            V_ID = NULL;
    END
    IF (V_ID IS NULL OR V_ID NOT SIMILAR TO '[0-9A-F]{32}') THEN
        V_ID = REPLACE(UUID_TO_CHAR(GEN_UUID()), '-', '');
    EXECUTE STATEMENT
        'CREATE OR ALTER PROCEDURE GET_DATABASE_IDENTITY '
        || 'RETURNS (SCHEMA_VERSION_TO_RETURN INTEGER, DATABASE_ID_TO_RETURN VARCHAR(32)) '
        || 'AS BEGIN SCHEMA_VERSION_TO_RETURN = 4; DATABASE_ID_TO_RETURN = ''' || V_ID || '''; '
        || 'SUSPEND; END';
END^

SET TERM ; ^

COMMIT;
