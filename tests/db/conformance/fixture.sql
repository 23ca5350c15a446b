-- The register every conformance case runs against: small, and each row
-- placed to show one of Oracle's rules that the engines do not share.
--
-- Format: statements in the program's Oracle dialect, run one by one through
-- TOraQuery and committed once at the end. A statement ends with ';' at the
-- end of a line; after that ';' the line may carry parameters as blank-
-- separated items NAME=type:value (types int, str, date yyyy-mm-dd,
-- datetime yyyy-mm-ddThh:mm:ss) behind "--". Other lines starting with "--"
-- are comments.
--
-- Names sort the same by byte order and by a linguistic collation, so the
-- expected order does not hang on the server's sort settings.

-- Users. яковлев is stored in lower case (found by UPPER); СИДОРОВ has no
-- password.
insert into OPER@PROD (OPER_ID, NAME, PWD) values (1, 'ADMIN', 'SECRET');
insert into OPER@PROD (OPER_ID, NAME, PWD) values (2, 'яковлев', 'pass');
insert into OPER@PROD (OPER_ID, NAME, PWD) values (3, 'ПЕТРОВ', 'QWE');
insert into OPER@PROD (OPER_ID, NAME, PWD) values (4, 'СИДОРОВ', NULL);

-- Privileges: ADMIN has full access and a branch; яковлев two departments;
-- ПЕТРОВ two full-access rows (SUM(ADMIN) = 2: no full access); a row for a
-- person and a department that do not exist.
insert into ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, TERDEPT, ADMIN) values (1, 0, 1);
insert into ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, TERDEPT, ADMIN) values (1, 12, 0);
insert into ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, TERDEPT, ADMIN) values (2, 3, 0);
insert into ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, TERDEPT, ADMIN) values (2, 7, 0);
insert into ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, TERDEPT, ADMIN) values (3, 0, 1);
insert into ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, TERDEPT, ADMIN) values (3, 0, 1);
insert into ZEM_DEVELOPER.INVENT_USPRIVS@PROD (USERID, TERDEPT, ADMIN) values (9, 99, 0);

-- Departments (FIL_FLAG 0) and branches (1); lower- and mixed-case names,
-- a backslash in a name, and one without a kind, as the import leaves them.
insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) values (3, 'экспедиция', 0);
insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) values (7, 'ОТДЕЛ КАДРОВ', 0);
insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) values (10, 'ГРУППА А\Б', 0);
insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) values (12, 'ФИЛИАЛ СЕВЕР', 1);
insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME, FIL_FLAG) values (15, 'Филиал Юг', 1);
insert into ZEM_DEVELOPER.INVENT_DEPTS@PROD (DEPT_ID, DEPT_NAME) values (20, 'СКЛАД');

-- Workstations. 12, 112 and 120 hold "12" in their numbers; 12 has no
-- patronymic; 21 no room; 140 a department that does not exist; 150 is a
-- new row holding its number alone; 170 has no name parts at all; rooms with
-- the LIKE wildcards and a backslash in them.
insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM) values (5, 3, 'петров', 'иван', 'сергеевич', '101');
insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM) values (12, 7, 'ИВАНОВ', 'ПЕТР', NULL, '12');
insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM) values (21, 7, 'СМИРНОВ', 'ОЛЕГ', 'ИВАНОВИЧ', NULL);
insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM) values (112, 12, 'КУЗНЕЦОВ', 'ИГОРЬ', 'ПАВЛОВИЧ', '311');
insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM) values (120, 15, 'ЕГОРОВ', 'ЕГОР', 'ЕГОРОВИЧ', '7%');
insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM) values (130, 20, 'ОРЛОВ', 'ЮРИЙ', 'Ю', '3_1');
insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM) values (140, 99, 'ЗАЙЦЕВ', 'ДМИТРИЙ', NULL, 'Б1');
insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID) values (150);
insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, OWNFAM, OWNNAM, OWNFAT, ROOM) values (160, 10, 'ЛИ', 'АН', NULL, '1\2');
insert into ZEM_DEVELOPER.INVENT_ARMS@PROD (ARMID, TERDEPT, ROOM) values (170, 15, '6');

-- Configurations: a named one, two automatic ones, a name that matches the
-- automatic pattern only without regard to case, one that merely begins
-- with AUTOSB, and one without figures.
insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) values (1, 'OFFICE-1', 2400, 1024, 80);
insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) values (2, 'AUTOSB$DEVID101', 1800, 512, 40);
insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) values (3, 'AUTOSB$DEVID102', 3000, 2048, 250);
insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) values (4, 'AUTOSB$devid77', 100, 64, 10);
insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME, CPU, RAM, HDD) values (5, 'AUTOSBX', 500, 256, 20);
insert into ZEM_DEVELOPER.INVENT_SHIPS@PROD (SHIPID, NAME) values (6, 'SERVER');

-- Devices: system units on each kind of configuration (104 on one that is
-- gone), monitors, printers, a UPS, a device of unknown type 0, and a
-- monitor installed nowhere.
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) values (101, 1, 'INV-101', 2);
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) values (102, 1, 'INV-102', 3);
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) values (103, 1, 'INV-103', 1);
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, SHIPID) values (104, 1, 99);
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) values (105, 1, 'INV-105', 4);
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, SHIPID) values (106, 1, 'INV-106', 6);
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) values (201, 2, 'INV-201', 'SAMSUNG 740N');
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) values (202, 2, 'INV-202', 'LG FLATRON');
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) values (203, 2, '0042', 'SAMSUNG 740N');
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) values (301, 3, 'INV-301', 'HP LJ 1020');
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) values (302, 3, 'INV-302', 'HP LJ 1020');
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) values (401, 4, 'INV-401', 'APC 500');
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, INVNUM, MODEL) values (501, 0, 'INV-501', 'СКАНЕР');
insert into ZEM_DEVELOPER.INVENT_DEVREESTR@PROD (DEVID, DEVTYPE, MODEL) values (601, 2, 'DELL');

-- Installations. 202 is written off and installed on 31.05.2013 at 10:00,
-- 103 on that day at midnight; 777 is a device whose register row is gone;
-- 302 has no written-off flag; 106 lies after every period asked for.
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (5, 101, :D, 0); -- D=date:2013-04-20
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (5, 102, :D, 1); -- D=date:2013-03-01
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (5, 201, :D, 0); -- D=date:2013-05-10
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (5, 202, :D, 1); -- D=datetime:2013-05-31T10:00:00
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (12, 103, :D, 0); -- D=date:2013-05-31
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (12, 301, :D, 0); -- D=date:2013-01-15
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (12, 777, :D, 0); -- D=date:2013-02-01
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (112, 203, :D, 0); -- D=date:2013-04-01
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (112, 104, :D, 0); -- D=date:2013-04-02
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (130, 401, :D, 0); -- D=date:2013-04-03
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (130, 105, :D, 0); -- D=date:2013-04-04
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (140, 501, :D, 0); -- D=date:2013-04-05
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE) values (160, 302, :D); -- D=date:2013-04-10
insert into ZEM_DEVELOPER.INVENT_ARMDEVS@PROD (ARMID, DEVID, INSDATE, UTLFLAG) values (160, 106, :D, 0); -- D=date:2013-06-01

-- Accounting dates; INV-201 is listed twice.
insert into ZEM_DEVELOPER.INVENT_DATES@PROD (INUM, INSTDAT) values ('INV-101', :D); -- D=date:2012-01-10
insert into ZEM_DEVELOPER.INVENT_DATES@PROD (INUM, INSTDAT) values ('INV-201', :D); -- D=date:2012-02-20
insert into ZEM_DEVELOPER.INVENT_DATES@PROD (INUM, INSTDAT) values ('INV-201', :D); -- D=date:2012-03-30
insert into ZEM_DEVELOPER.INVENT_DATES@PROD (INUM, INSTDAT) values ('0042', :D); -- D=date:2011-12-01
