-- The register on a PostgreSQL server: one schema, zem_developer, holds the
-- register's tables, OPER and the sequences. The program's sessions put
-- zem_developer first on the search path. The database must be created with
-- a UTF-8 aware LC_CTYPE (e.g. C.UTF-8) so that UPPER works on Cyrillic.
-- Text widths are CHECK constraints named TABLE_COLUMN_LENGTH rather than
-- varchar(n), so that a longer text is refused with the same message as on
-- SQLite (the constraint names the column; varchar(n) would not).
-- Keys are bigint, as the sequences that draw them are.
-- No foreign keys: the program deletes configurations, devices and
-- workstations while rows still refer to them, and keeps references itself.

CREATE SCHEMA zem_developer;

CREATE TABLE zem_developer.invent_depts (
    dept_id   bigint PRIMARY KEY,
    dept_name varchar CONSTRAINT invent_depts_dept_name_length CHECK (char_length(dept_name) <= 255),
    fil_flag  integer
);

CREATE TABLE zem_developer.invent_arms (
    armid   bigint PRIMARY KEY,
    terdept bigint,
    ownfam  varchar CONSTRAINT invent_arms_ownfam_length CHECK (char_length(ownfam) <= 100),
    ownnam  varchar CONSTRAINT invent_arms_ownnam_length CHECK (char_length(ownnam) <= 100),
    ownfat  varchar CONSTRAINT invent_arms_ownfat_length CHECK (char_length(ownfat) <= 100),
    room    varchar CONSTRAINT invent_arms_room_length CHECK (char_length(room) <= 50)
);
CREATE INDEX invent_arms_terdept ON zem_developer.invent_arms (terdept);

CREATE TABLE zem_developer.invent_ships (
    shipid bigint PRIMARY KEY,
    name   varchar CONSTRAINT invent_ships_name_length CHECK (char_length(name) <= 100),
    cpu    integer,
    ram    integer,
    hdd    integer
);
CREATE INDEX invent_ships_name ON zem_developer.invent_ships (name);

CREATE TABLE zem_developer.invent_devreestr (
    devid   bigint PRIMARY KEY,
    devtype integer,
    invnum  varchar CONSTRAINT invent_devreestr_invnum_length CHECK (char_length(invnum) <= 100),
    model   varchar CONSTRAINT invent_devreestr_model_length CHECK (char_length(model) <= 200),
    shipid  bigint
);
CREATE INDEX invent_devreestr_shipid ON zem_developer.invent_devreestr (shipid);
CREATE INDEX invent_devreestr_invnum ON zem_developer.invent_devreestr (invnum);

CREATE TABLE zem_developer.invent_armdevs (
    armid   bigint,
    devid   bigint,
    insdate timestamp(0),
    utlflag integer
);
CREATE INDEX invent_armdevs_armid ON zem_developer.invent_armdevs (armid);
CREATE INDEX invent_armdevs_devid ON zem_developer.invent_armdevs (devid);

-- Privilege rows may repeat: the privileges window deletes identical rows together.
CREATE TABLE zem_developer.invent_usprivs (
    userid  bigint,
    terdept bigint,
    admin   integer
);
CREATE INDEX invent_usprivs_userid ON zem_developer.invent_usprivs (userid);

-- The users of the wider information system; this program only reads them.
CREATE TABLE zem_developer.oper (
    oper_id bigint PRIMARY KEY,
    name    varchar CONSTRAINT oper_name_length CHECK (char_length(name) <= 64),
    pwd     varchar CONSTRAINT oper_pwd_length CHECK (char_length(pwd) <= 64)
);

-- Installation dates left by the fixed-asset accounting system.
CREATE TABLE zem_developer.invent_dates (
    inum    varchar CONSTRAINT invent_dates_inum_length CHECK (char_length(inum) <= 100),
    instdat timestamp(0)
);
CREATE INDEX invent_dates_inum ON zem_developer.invent_dates (inum);

-- Numbers drawn from a sequence stay drawn after a rollback.
CREATE SEQUENCE zem_developer.invent_arms_seq START WITH 1;
CREATE SEQUENCE zem_developer.invent_devs_seq START WITH 1;
CREATE SEQUENCE zem_developer.invent_ships_seq START WITH 1;
