-- The register on an Oracle server, for sites that keep it there. Run as the
-- owner ZEM_DEVELOPER in the linked database. The program's session logs into
-- the primary service and reaches these objects through a database link named
-- PROD whose account is ZEM_DEVELOPER, so that OPER@PROD (written without a
-- schema) finds the OPER below. On the primary service, for example:
--   CREATE DATABASE LINK PROD CONNECT TO ZEM_DEVELOPER IDENTIFIED BY "..."
--     USING 'linked_service_alias';
-- No foreign keys: the program deletes configurations, devices and
-- workstations while rows still refer to them, and keeps references itself.

CREATE TABLE INVENT_DEPTS (
    DEPT_ID   NUMBER(19) PRIMARY KEY,
    DEPT_NAME VARCHAR2(255),
    FIL_FLAG  NUMBER(10)
);

CREATE TABLE INVENT_ARMS (
    ARMID   NUMBER(19) PRIMARY KEY,
    TERDEPT NUMBER(19),
    OWNFAM  VARCHAR2(100),
    OWNNAM  VARCHAR2(100),
    OWNFAT  VARCHAR2(100),
    ROOM    VARCHAR2(50)
);
CREATE INDEX INVENT_ARMS_TERDEPT ON INVENT_ARMS (TERDEPT);

CREATE TABLE INVENT_SHIPS (
    SHIPID NUMBER(19) PRIMARY KEY,
    NAME   VARCHAR2(100),
    CPU    NUMBER(10),
    RAM    NUMBER(10),
    HDD    NUMBER(10)
);
CREATE INDEX INVENT_SHIPS_NAME ON INVENT_SHIPS (NAME);

CREATE TABLE INVENT_DEVREESTR (
    DEVID   NUMBER(19) PRIMARY KEY,
    DEVTYPE NUMBER(10),
    INVNUM  VARCHAR2(100),
    MODEL   VARCHAR2(200),
    SHIPID  NUMBER(19)
);
CREATE INDEX INVENT_DEVREESTR_SHIPID ON INVENT_DEVREESTR (SHIPID);
CREATE INDEX INVENT_DEVREESTR_INVNUM ON INVENT_DEVREESTR (INVNUM);

CREATE TABLE INVENT_ARMDEVS (
    ARMID   NUMBER(19),
    DEVID   NUMBER(19),
    INSDATE DATE,
    UTLFLAG NUMBER(10)
);
CREATE INDEX INVENT_ARMDEVS_ARMID ON INVENT_ARMDEVS (ARMID);
CREATE INDEX INVENT_ARMDEVS_DEVID ON INVENT_ARMDEVS (DEVID);

-- Privilege rows may repeat: the privileges window deletes identical rows together.
CREATE TABLE INVENT_USPRIVS (
    USERID  NUMBER(19),
    TERDEPT NUMBER(19),
    ADMIN   NUMBER(10)
);
CREATE INDEX INVENT_USPRIVS_USERID ON INVENT_USPRIVS (USERID);

-- The users of the wider information system; this program only reads them.
-- Where that system already keeps OPER in the link's schema, leave this out.
CREATE TABLE OPER (
    OPER_ID NUMBER(19) PRIMARY KEY,
    NAME    VARCHAR2(64),
    PWD     VARCHAR2(64)
);

-- Installation dates left by the fixed-asset accounting system.
CREATE TABLE INVENT_DATES (
    INUM    VARCHAR2(100),
    INSTDAT DATE
);
CREATE INDEX INVENT_DATES_INUM ON INVENT_DATES (INUM);

CREATE SEQUENCE INVENT_ARMS_SEQ START WITH 1 NOCACHE;
CREATE SEQUENCE INVENT_DEVS_SEQ START WITH 1 NOCACHE;
CREATE SEQUENCE INVENT_SHIPS_SEQ START WITH 1 NOCACHE;
