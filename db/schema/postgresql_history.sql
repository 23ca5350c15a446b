-- The register's history on a PostgreSQL server: one row per changed field,
-- written by triggers in the transaction of the change, so a rolled-back
-- change leaves none. Run by "zivede-admin init", and by "zivede-admin
-- upgrade" on a register made before it.
--
-- The program's sessions set zivede.user to the logged-in user; any other
-- writer is recorded under its database account. A bulk action sets
-- zivede.bulk to 'on' for its length and writes one history row of its own
-- instead of one per row.

CREATE TABLE zem_developer.invent_history (
    histid    bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    changed   timestamp(0) NOT NULL,
    username  varchar(100),
    action    varchar(20) NOT NULL,
    tablename varchar(30),
    armid     bigint,
    devid     bigint,
    dept_id   bigint,
    rowkey    varchar(300),
    field     varchar(30),
    oldvalue  varchar,
    newvalue  varchar
);
CREATE INDEX invent_history_changed ON zem_developer.invent_history (changed);
CREATE INDEX invent_history_armid ON zem_developer.invent_history (armid);
CREATE INDEX invent_history_devid ON zem_developer.invent_history (devid);

CREATE FUNCTION zem_developer.invent_arms_history() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    o zem_developer.invent_arms;
    n zem_developer.invent_arms;
    r zem_developer.invent_arms;
BEGIN
    IF current_setting('zivede.bulk', true) = 'on' THEN
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        o := OLD;
        r := OLD;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        n := NEW;
        r := NEW;
    END IF;
    INSERT INTO zem_developer.invent_history (changed, username, action, tablename, armid, devid,
                                              dept_id, rowkey, field, oldvalue, newvalue)
    SELECT localtimestamp(0),
           coalesce(nullif(current_setting('zivede.user', true), ''), session_user),
           lower(TG_OP), 'INVENT_ARMS', r.ARMID, NULL,
           r.TERDEPT, 'ARMID=' || r.ARMID, v.f, v.o, v.n
      FROM (VALUES ('ARMID', o.armid::text, n.armid::text),
                    ('TERDEPT', o.terdept::text, n.terdept::text),
                    ('OWNFAM', o.ownfam::text, n.ownfam::text),
                    ('OWNNAM', o.ownnam::text, n.ownnam::text),
                    ('OWNFAT', o.ownfat::text, n.ownfat::text),
                    ('ROOM', o.room::text, n.room::text)) v(f, o, n)
     WHERE v.o IS DISTINCT FROM v.n;
    RETURN NULL;
END
$$;

CREATE TRIGGER invent_arms_history AFTER INSERT OR UPDATE OR DELETE ON zem_developer.invent_arms
    FOR EACH ROW WHEN (current_setting('zivede.bulk', true) IS DISTINCT FROM 'on')
    EXECUTE FUNCTION zem_developer.invent_arms_history();

CREATE FUNCTION zem_developer.invent_devreestr_history() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    o zem_developer.invent_devreestr;
    n zem_developer.invent_devreestr;
    r zem_developer.invent_devreestr;
BEGIN
    IF current_setting('zivede.bulk', true) = 'on' THEN
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        o := OLD;
        r := OLD;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        n := NEW;
        r := NEW;
    END IF;
    INSERT INTO zem_developer.invent_history (changed, username, action, tablename, armid, devid,
                                              dept_id, rowkey, field, oldvalue, newvalue)
    SELECT localtimestamp(0),
           coalesce(nullif(current_setting('zivede.user', true), ''), session_user),
           lower(TG_OP), 'INVENT_DEVREESTR', (SELECT max(I.ARMID) FROM zem_developer.INVENT_ARMDEVS I WHERE I.DEVID = r.DEVID), r.DEVID,
           (SELECT max(A.TERDEPT) FROM zem_developer.INVENT_ARMDEVS I JOIN zem_developer.INVENT_ARMS A ON A.ARMID = I.ARMID WHERE I.DEVID = r.DEVID), 'DEVID=' || r.DEVID, v.f, v.o, v.n
      FROM (VALUES ('DEVID', o.devid::text, n.devid::text),
                    ('DEVTYPE', o.devtype::text, n.devtype::text),
                    ('INVNUM', o.invnum::text, n.invnum::text),
                    ('MODEL', o.model::text, n.model::text),
                    ('SHIPID', o.shipid::text, n.shipid::text)) v(f, o, n)
     WHERE v.o IS DISTINCT FROM v.n;
    RETURN NULL;
END
$$;

CREATE TRIGGER invent_devreestr_history AFTER INSERT OR UPDATE OR DELETE ON zem_developer.invent_devreestr
    FOR EACH ROW WHEN (current_setting('zivede.bulk', true) IS DISTINCT FROM 'on')
    EXECUTE FUNCTION zem_developer.invent_devreestr_history();

CREATE FUNCTION zem_developer.invent_armdevs_history() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    o zem_developer.invent_armdevs;
    n zem_developer.invent_armdevs;
    r zem_developer.invent_armdevs;
BEGIN
    IF current_setting('zivede.bulk', true) = 'on' THEN
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        o := OLD;
        r := OLD;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        n := NEW;
        r := NEW;
    END IF;
    INSERT INTO zem_developer.invent_history (changed, username, action, tablename, armid, devid,
                                              dept_id, rowkey, field, oldvalue, newvalue)
    SELECT localtimestamp(0),
           coalesce(nullif(current_setting('zivede.user', true), ''), session_user),
           lower(TG_OP), 'INVENT_ARMDEVS', r.ARMID, r.DEVID,
           (SELECT A.TERDEPT FROM zem_developer.INVENT_ARMS A WHERE A.ARMID = r.ARMID), 'DEVID=' || r.DEVID || ', ARMID=' || r.ARMID, v.f, v.o, v.n
      FROM (VALUES ('ARMID', o.armid::text, n.armid::text),
                    ('DEVID', o.devid::text, n.devid::text),
                    ('INSDATE', o.insdate::text, n.insdate::text),
                    ('UTLFLAG', o.utlflag::text, n.utlflag::text)) v(f, o, n)
     WHERE v.o IS DISTINCT FROM v.n;
    RETURN NULL;
END
$$;

CREATE TRIGGER invent_armdevs_history AFTER INSERT OR UPDATE OR DELETE ON zem_developer.invent_armdevs
    FOR EACH ROW WHEN (current_setting('zivede.bulk', true) IS DISTINCT FROM 'on')
    EXECUTE FUNCTION zem_developer.invent_armdevs_history();

CREATE FUNCTION zem_developer.invent_ships_history() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    o zem_developer.invent_ships;
    n zem_developer.invent_ships;
    r zem_developer.invent_ships;
BEGIN
    IF current_setting('zivede.bulk', true) = 'on' THEN
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        o := OLD;
        r := OLD;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        n := NEW;
        r := NEW;
    END IF;
    INSERT INTO zem_developer.invent_history (changed, username, action, tablename, armid, devid,
                                              dept_id, rowkey, field, oldvalue, newvalue)
    SELECT localtimestamp(0),
           coalesce(nullif(current_setting('zivede.user', true), ''), session_user),
           lower(TG_OP), 'INVENT_SHIPS', (SELECT max(I.ARMID) FROM zem_developer.INVENT_ARMDEVS I WHERE I.DEVID = CASE WHEN r.name LIKE 'AUTOSB$DEVID%' THEN CAST(substr(r.name, 13) AS bigint) END), CASE WHEN r.name LIKE 'AUTOSB$DEVID%' THEN CAST(substr(r.name, 13) AS bigint) END,
           (SELECT max(A.TERDEPT) FROM zem_developer.INVENT_ARMDEVS I JOIN zem_developer.INVENT_ARMS A ON A.ARMID = I.ARMID WHERE I.DEVID = CASE WHEN r.name LIKE 'AUTOSB$DEVID%' THEN CAST(substr(r.name, 13) AS bigint) END), 'SHIPID=' || r.SHIPID, v.f, v.o, v.n
      FROM (VALUES ('SHIPID', o.shipid::text, n.shipid::text),
                    ('NAME', o.name::text, n.name::text),
                    ('CPU', o.cpu::text, n.cpu::text),
                    ('RAM', o.ram::text, n.ram::text),
                    ('HDD', o.hdd::text, n.hdd::text)) v(f, o, n)
     WHERE v.o IS DISTINCT FROM v.n;
    RETURN NULL;
END
$$;

CREATE TRIGGER invent_ships_history AFTER INSERT OR UPDATE OR DELETE ON zem_developer.invent_ships
    FOR EACH ROW WHEN (current_setting('zivede.bulk', true) IS DISTINCT FROM 'on')
    EXECUTE FUNCTION zem_developer.invent_ships_history();

CREATE FUNCTION zem_developer.invent_depts_history() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    o zem_developer.invent_depts;
    n zem_developer.invent_depts;
    r zem_developer.invent_depts;
BEGIN
    IF current_setting('zivede.bulk', true) = 'on' THEN
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        o := OLD;
        r := OLD;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        n := NEW;
        r := NEW;
    END IF;
    INSERT INTO zem_developer.invent_history (changed, username, action, tablename, armid, devid,
                                              dept_id, rowkey, field, oldvalue, newvalue)
    SELECT localtimestamp(0),
           coalesce(nullif(current_setting('zivede.user', true), ''), session_user),
           lower(TG_OP), 'INVENT_DEPTS', NULL, NULL,
           r.DEPT_ID, 'DEPT_ID=' || r.DEPT_ID, v.f, v.o, v.n
      FROM (VALUES ('DEPT_ID', o.dept_id::text, n.dept_id::text),
                    ('DEPT_NAME', o.dept_name::text, n.dept_name::text),
                    ('FIL_FLAG', o.fil_flag::text, n.fil_flag::text)) v(f, o, n)
     WHERE v.o IS DISTINCT FROM v.n;
    RETURN NULL;
END
$$;

CREATE TRIGGER invent_depts_history AFTER INSERT OR UPDATE OR DELETE ON zem_developer.invent_depts
    FOR EACH ROW WHEN (current_setting('zivede.bulk', true) IS DISTINCT FROM 'on')
    EXECUTE FUNCTION zem_developer.invent_depts_history();

CREATE FUNCTION zem_developer.invent_usprivs_history() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    o zem_developer.invent_usprivs;
    n zem_developer.invent_usprivs;
    r zem_developer.invent_usprivs;
BEGIN
    IF current_setting('zivede.bulk', true) = 'on' THEN
        RETURN NULL;
    END IF;
    IF TG_OP <> 'INSERT' THEN
        o := OLD;
        r := OLD;
    END IF;
    IF TG_OP <> 'DELETE' THEN
        n := NEW;
        r := NEW;
    END IF;
    INSERT INTO zem_developer.invent_history (changed, username, action, tablename, armid, devid,
                                              dept_id, rowkey, field, oldvalue, newvalue)
    SELECT localtimestamp(0),
           coalesce(nullif(current_setting('zivede.user', true), ''), session_user),
           lower(TG_OP), 'INVENT_USPRIVS', NULL, NULL,
           r.TERDEPT, 'USERID=' || r.USERID || ', TERDEPT=' || r.TERDEPT, v.f, v.o, v.n
      FROM (VALUES ('USERID', o.userid::text, n.userid::text),
                    ('TERDEPT', o.terdept::text, n.terdept::text),
                    ('ADMIN', o.admin::text, n.admin::text)) v(f, o, n)
     WHERE v.o IS DISTINCT FROM v.n;
    RETURN NULL;
END
$$;

CREATE TRIGGER invent_usprivs_history AFTER INSERT OR UPDATE OR DELETE ON zem_developer.invent_usprivs
    FOR EACH ROW WHEN (current_setting('zivede.bulk', true) IS DISTINCT FROM 'on')
    EXECUTE FUNCTION zem_developer.invent_usprivs_history();
