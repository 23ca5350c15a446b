-- The register file (register.db) of an embedded register. The program's
-- session opens the primary file (zivede.db, no tables) and attaches this
-- file as ZEM_DEVELOPER, so every table, OPER included, lives here.
-- Dates are kept as 'yyyy-mm-dd hh:mm:ss' text so that they compare as text.
-- SQLite keeps any text whatever its declared width, so each width is a CHECK
-- constraint named TABLE_COLUMN_LENGTH, as on PostgreSQL.
-- No foreign keys: the program deletes configurations, devices and
-- workstations while rows still refer to them, and keeps references itself.

CREATE TABLE INVENT_DEPTS (
    DEPT_ID   INTEGER PRIMARY KEY,
    DEPT_NAME VARCHAR(255) CONSTRAINT INVENT_DEPTS_DEPT_NAME_LENGTH CHECK (length(DEPT_NAME) <= 255),
    FIL_FLAG  INTEGER
);

CREATE TABLE INVENT_ARMS (
    ARMID   INTEGER PRIMARY KEY,
    TERDEPT INTEGER,
    OWNFAM  VARCHAR(100) CONSTRAINT INVENT_ARMS_OWNFAM_LENGTH CHECK (length(OWNFAM) <= 100),
    OWNNAM  VARCHAR(100) CONSTRAINT INVENT_ARMS_OWNNAM_LENGTH CHECK (length(OWNNAM) <= 100),
    OWNFAT  VARCHAR(100) CONSTRAINT INVENT_ARMS_OWNFAT_LENGTH CHECK (length(OWNFAT) <= 100),
    ROOM    VARCHAR(50) CONSTRAINT INVENT_ARMS_ROOM_LENGTH CHECK (length(ROOM) <= 50)
);
-- Holds every column the workstation list shows, so the list (all departments
-- or a user's few) is read from the index alone, without a look-up in the
-- table for each row.
CREATE INDEX INVENT_ARMS_TERDEPT ON INVENT_ARMS (TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM);

CREATE TABLE INVENT_SHIPS (
    SHIPID INTEGER PRIMARY KEY,
    NAME   VARCHAR(100) CONSTRAINT INVENT_SHIPS_NAME_LENGTH CHECK (length(NAME) <= 100),
    CPU    INTEGER,
    RAM    INTEGER,
    HDD    INTEGER
);
CREATE INDEX INVENT_SHIPS_NAME ON INVENT_SHIPS (NAME);

CREATE TABLE INVENT_DEVREESTR (
    DEVID   INTEGER PRIMARY KEY,
    DEVTYPE INTEGER,
    INVNUM  VARCHAR(100) CONSTRAINT INVENT_DEVREESTR_INVNUM_LENGTH CHECK (length(INVNUM) <= 100),
    MODEL   VARCHAR(200) CONSTRAINT INVENT_DEVREESTR_MODEL_LENGTH CHECK (length(MODEL) <= 200),
    SHIPID  INTEGER
);
CREATE INDEX INVENT_DEVREESTR_SHIPID ON INVENT_DEVREESTR (SHIPID);
CREATE INDEX INVENT_DEVREESTR_INVNUM ON INVENT_DEVREESTR (INVNUM);

CREATE TABLE INVENT_ARMDEVS (
    ARMID   INTEGER,
    DEVID   INTEGER,
    INSDATE TEXT,
    UTLFLAG INTEGER
);
CREATE INDEX INVENT_ARMDEVS_ARMID ON INVENT_ARMDEVS (ARMID);
CREATE INDEX INVENT_ARMDEVS_DEVID ON INVENT_ARMDEVS (DEVID);

-- Privilege rows may repeat: the privileges window deletes identical rows together.
CREATE TABLE INVENT_USPRIVS (
    USERID  INTEGER,
    TERDEPT INTEGER,
    ADMIN   INTEGER
);
CREATE INDEX INVENT_USPRIVS_USERID ON INVENT_USPRIVS (USERID);

-- The users of the wider information system; this program only reads them.
CREATE TABLE OPER (
    OPER_ID INTEGER PRIMARY KEY,
    NAME    VARCHAR(64) CONSTRAINT OPER_NAME_LENGTH CHECK (length(NAME) <= 64),
    PWD     VARCHAR(64) CONSTRAINT OPER_PWD_LENGTH CHECK (length(PWD) <= 64)
);

-- Installation dates left by the fixed-asset accounting system.
CREATE TABLE INVENT_DATES (
    INUM    VARCHAR(100) CONSTRAINT INVENT_DATES_INUM_LENGTH CHECK (length(INUM) <= 100),
    INSTDAT TEXT
);
CREATE INDEX INVENT_DATES_INUM ON INVENT_DATES (INUM);
