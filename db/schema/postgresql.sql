-- The register on a PostgreSQL server: one schema, zem_developer, holds the
-- register's tables, OPER and the sequences. The program's sessions put
-- zem_developer first on the search path. The database must be created with
-- a UTF-8 aware LC_CTYPE (e.g. C.UTF-8) so that UPPER works on Cyrillic.
-- No foreign keys: the program deletes configurations, devices and
-- workstations while rows still refer to them, and keeps references itself.

CREATE SCHEMA zem_developer;

CREATE TABLE zem_developer.invent_depts (
    dept_id   integer PRIMARY KEY,
    dept_name varchar(255),
    fil_flag  integer
);

CREATE TABLE zem_developer.invent_arms (
    armid   integer PRIMARY KEY,
    terdept integer,
    ownfam  varchar(100),
    ownnam  varchar(100),
    ownfat  varchar(100),
    room    varchar(50)
);
CREATE INDEX invent_arms_terdept ON zem_developer.invent_arms (terdept);

CREATE TABLE zem_developer.invent_ships (
    shipid integer PRIMARY KEY,
    name   varchar(100),
    cpu    integer,
    ram    integer,
    hdd    integer
);
CREATE INDEX invent_ships_name ON zem_developer.invent_ships (name);

CREATE TABLE zem_developer.invent_devreestr (
    devid   integer PRIMARY KEY,
    devtype integer,
    invnum  varchar(100),
    model   varchar(200),
    shipid  integer
);
CREATE INDEX invent_devreestr_shipid ON zem_developer.invent_devreestr (shipid);
CREATE INDEX invent_devreestr_invnum ON zem_developer.invent_devreestr (invnum);

CREATE TABLE zem_developer.invent_armdevs (
    armid   integer,
    devid   integer,
    insdate timestamp(0),
    utlflag integer
);
CREATE INDEX invent_armdevs_armid ON zem_developer.invent_armdevs (armid);
CREATE INDEX invent_armdevs_devid ON zem_developer.invent_armdevs (devid);

-- Privilege rows may repeat: the privileges window deletes identical rows together.
CREATE TABLE zem_developer.invent_usprivs (
    userid  integer,
    terdept integer,
    admin   integer
);
CREATE INDEX invent_usprivs_userid ON zem_developer.invent_usprivs (userid);

-- The users of the wider information system; this program only reads them.
CREATE TABLE zem_developer.oper (
    oper_id integer PRIMARY KEY,
    name    varchar(64),
    pwd     varchar(64)
);

-- Installation dates left by the fixed-asset accounting system.
CREATE TABLE zem_developer.invent_dates (
    inum    varchar(100),
    instdat timestamp(0)
);
CREATE INDEX invent_dates_inum ON zem_developer.invent_dates (inum);

-- Numbers drawn from a sequence stay drawn after a rollback.
CREATE SEQUENCE zem_developer.invent_arms_seq START WITH 1;
CREATE SEQUENCE zem_developer.invent_devs_seq START WITH 1;
CREATE SEQUENCE zem_developer.invent_ships_seq START WITH 1;
