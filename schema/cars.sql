-- The delivered database: every table and column the program reads and writes.
-- Kinds: varchar(N) text of at most N characters; longtext text without limit (multi-line
-- editors); variant text: entered as typed, never computed with; double: number; integer:
-- whole number; datetime: days since 1899-12-30 with the time of day as the fraction;
-- integer primary key autoincrement: auto-number. The checks keep SQLite's loose typing
-- from storing a value a column cannot take.

CREATE TABLE 车辆登记 (
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  车辆类型 varchar(255) CHECK (length(车辆类型) <= 255),
  车身颜色 varchar(10) CHECK (length(车身颜色) <= 10),
  驾驭员 varchar(255) CHECK (length(驾驭员) <= 255),
  购置日期 datetime CHECK (typeof(购置日期) IN ('integer','real','null')),
  购买价格 variant text CHECK (length(购买价格) <= 255),
  发动机号 varchar(255) CHECK (length(发动机号) <= 255),
  车架号 varchar(255) CHECK (length(车架号) <= 255),
  厂牌型号 varchar(255) CHECK (length(厂牌型号) <= 255),
  载重 variant text CHECK (length(载重) <= 255),
  座位 variant text CHECK (length(座位) <= 255),
  使用人或单位 varchar(255) CHECK (length(使用人或单位) <= 255),
  车辆所在单位 varchar(255) CHECK (length(车辆所在单位) <= 255),
  年度检审情况 varchar(255) CHECK (length(年度检审情况) <= 255),
  保险情况 varchar(255) CHECK (length(保险情况) <= 255),
  备注 longtext
);

CREATE TABLE 驾驶人员 (
  姓名 varchar(255) CHECK (length(姓名) <= 255),
  性别 varchar(255) CHECK (length(性别) <= 255),
  出生日期 datetime CHECK (typeof(出生日期) IN ('integer','real','null')),
  民族 varchar(10) CHECK (length(民族) <= 10),
  籍贯 varchar(20) CHECK (length(籍贯) <= 20),
  学历 varchar(10) CHECK (length(学历) <= 10),
  血型 varchar(10) CHECK (length(血型) <= 10),
  性格 varchar(10) CHECK (length(性格) <= 10),
  婚否 varchar(10) CHECK (length(婚否) <= 10),
  身份证 varchar(20) CHECK (length(身份证) <= 20),
  户口 varchar(50) CHECK (length(户口) <= 50),
  驾龄 variant text CHECK (length(驾龄) <= 255),
  何年参加工作 datetime CHECK (typeof(何年参加工作) IN ('integer','real','null')),
  驾驭证号 varchar(255) CHECK (length(驾驭证号) <= 255),
  档案号 varchar(10) CHECK (length(档案号) <= 10),
  准驾车型 varchar(255) CHECK (length(准驾车型) <= 255),
  发证机关 varchar(50) CHECK (length(发证机关) <= 50),
  领证日期 datetime CHECK (typeof(领证日期) IN ('integer','real','null')),
  证件有效期 varchar(255) CHECK (length(证件有效期) <= 255),
  从业资格证号 varchar(30) CHECK (length(从业资格证号) <= 30),
  从业资格证种类 varchar(20) CHECK (length(从业资格证种类) <= 20),
  单位或住址 varchar(255) CHECK (length(单位或住址) <= 255),
  联系电话 varchar(255) CHECK (length(联系电话) <= 255),
  年检审记录 varchar(255) CHECK (length(年检审记录) <= 255),
  备注 varchar(100) CHECK (length(备注) <= 100),
  个人简历 longtext
);

CREATE TABLE 维修费用 (
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  零件名称1 varchar(255) CHECK (length(零件名称1) <= 255),
  零件名称2 varchar(255) CHECK (length(零件名称2) <= 255),
  零件名称3 varchar(255) CHECK (length(零件名称3) <= 255),
  零件名称4 varchar(255) CHECK (length(零件名称4) <= 255),
  零件名称5 varchar(255) CHECK (length(零件名称5) <= 255),
  零件名称6 varchar(255) CHECK (length(零件名称6) <= 255),
  零件名称7 varchar(255) CHECK (length(零件名称7) <= 255),
  零件名称8 varchar(255) CHECK (length(零件名称8) <= 255),
  零件名称9 varchar(255) CHECK (length(零件名称9) <= 255),
  零件名称10 varchar(255) CHECK (length(零件名称10) <= 255),
  金额1 double CHECK (typeof(金额1) IN ('integer','real','null')),
  金额2 double CHECK (typeof(金额2) IN ('integer','real','null')),
  金额3 double CHECK (typeof(金额3) IN ('integer','real','null')),
  金额4 double CHECK (typeof(金额4) IN ('integer','real','null')),
  金额5 double CHECK (typeof(金额5) IN ('integer','real','null')),
  金额6 double CHECK (typeof(金额6) IN ('integer','real','null')),
  金额7 double CHECK (typeof(金额7) IN ('integer','real','null')),
  金额8 double CHECK (typeof(金额8) IN ('integer','real','null')),
  金额9 double CHECK (typeof(金额9) IN ('integer','real','null')),
  金额10 double CHECK (typeof(金额10) IN ('integer','real','null')),
  工时费 double CHECK (typeof(工时费) IN ('integer','real','null')),
  合计 double CHECK (typeof(合计) IN ('integer','real','null')),
  经手人 varchar(255) CHECK (length(经手人) <= 255),
  备注 varchar(255) CHECK (length(备注) <= 255),
  作业项目 varchar(255) CHECK (length(作业项目) <= 255),
  里程表读数 variant text CHECK (length(里程表读数) <= 255)
);

CREATE TABLE 燃料费用 (
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  金额 double CHECK (typeof(金额) IN ('integer','real','null')),
  外购油量 double CHECK (typeof(外购油量) IN ('integer','real','null')),
  厂内加油量 double CHECK (typeof(厂内加油量) IN ('integer','real','null')),
  备注 longtext,
  经手人 varchar(255) CHECK (length(经手人) <= 255)
);

CREATE TABLE 洗车费用 (
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  洗车次数 double CHECK (typeof(洗车次数) IN ('integer','real','null')),
  单价金额 double CHECK (typeof(单价金额) IN ('integer','real','null')),
  合计金额 double CHECK (typeof(合计金额) IN ('integer','real','null')),
  备注 longtext
);

CREATE TABLE 养路费用 (
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  使用单位 varchar(255) CHECK (length(使用单位) <= 255),
  登记单位 varchar(255) CHECK (length(登记单位) <= 255),
  金额 double CHECK (typeof(金额) IN ('integer','real','null')),
  备注 longtext
);

CREATE TABLE 停车费用 (
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  停车次数 variant text CHECK (length(停车次数) <= 255),
  单价金额 double CHECK (typeof(单价金额) IN ('integer','real','null')),
  合计金额 double CHECK (typeof(合计金额) IN ('integer','real','null')),
  备注 longtext
);

CREATE TABLE 保险费用 (
  保险公司 varchar(255) CHECK (length(保险公司) <= 255),
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  出保时间 datetime CHECK (typeof(出保时间) IN ('integer','real','null')),
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  金额 double CHECK (typeof(金额) IN ('integer','real','null')),
  备注 longtext
);

CREATE TABLE 年审费用 (
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  使用单位 varchar(255) CHECK (length(使用单位) <= 255),
  登记单位 varchar(255) CHECK (length(登记单位) <= 255),
  金额 double CHECK (typeof(金额) IN ('integer','real','null')),
  备注 longtext
);

CREATE TABLE 路桥费用 (
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  费用金额 double CHECK (typeof(费用金额) IN ('integer','real','null')),
  路线名称 varchar(255) CHECK (length(路线名称) <= 255),
  经手人 varchar(255) CHECK (length(经手人) <= 255),
  备注 longtext
);

CREATE TABLE 其它费用 (
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  费用名称 varchar(255) CHECK (length(费用名称) <= 255),
  费用金额 double CHECK (typeof(费用金额) IN ('integer','real','null')),
  经手人 varchar(255) CHECK (length(经手人) <= 255),
  备注 longtext
);

CREATE TABLE 使用记录 (
  编号 integer PRIMARY KEY AUTOINCREMENT,
  车牌号码 varchar(50) CHECK (length(车牌号码) <= 50),
  发车地点 varchar(50) CHECK (length(发车地点) <= 50),
  到达地点 varchar(50) CHECK (length(到达地点) <= 50),
  发车日期 datetime CHECK (typeof(发车日期) IN ('integer','real','null')),
  发车时间 datetime CHECK (typeof(发车时间) IN ('integer','real','null')),
  截止日期 datetime CHECK (typeof(截止日期) IN ('integer','real','null')),
  截止时间 datetime CHECK (typeof(截止时间) IN ('integer','real','null')),
  使用单位 varchar(50) CHECK (length(使用单位) <= 50),
  顺带物件 varchar(50) CHECK (length(顺带物件) <= 50),
  文件部门 varchar(50) CHECK (length(文件部门) <= 50),
  事由 varchar(50) CHECK (length(事由) <= 50),
  备注 varchar(100) CHECK (length(备注) <= 100),
  驾驶员 varchar(10) CHECK (length(驾驶员) <= 10),
  起始里程 double CHECK (typeof(起始里程) IN ('integer','real','null')),
  终止里程 double CHECK (typeof(终止里程) IN ('integer','real','null')),
  行驶公里 double CHECK (typeof(行驶公里) IN ('integer','real','null'))
);

CREATE TABLE 事故管理 (
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  车辆类型 varchar(255) CHECK (length(车辆类型) <= 255),
  驾驭员 varchar(255) CHECK (length(驾驭员) <= 255),
  所属部门 varchar(255) CHECK (length(所属部门) <= 255),
  发生时间 datetime CHECK (typeof(发生时间) IN ('integer','real','null')),
  发生地点 varchar(255) CHECK (length(发生地点) <= 255),
  事故确认者 varchar(255) CHECK (length(事故确认者) <= 255),
  事故概要 longtext,
  损坏程度 longtext,
  公司暂时负担金额 variant text CHECK (length(公司暂时负担金额) <= 255),
  保险理赔金额 variant text CHECK (length(保险理赔金额) <= 255),
  本人负担金额 variant text CHECK (length(本人负担金额) <= 255),
  对方赔偿金额 variant text CHECK (length(对方赔偿金额) <= 255),
  和解内容 longtext,
  对方姓名 varchar(255) CHECK (length(对方姓名) <= 255),
  对方年龄 variant text CHECK (length(对方年龄) <= 255),
  对方住址 varchar(255) CHECK (length(对方住址) <= 255),
  对方上班地点 varchar(255) CHECK (length(对方上班地点) <= 255),
  对方电话 varchar(255) CHECK (length(对方电话) <= 255),
  对方车牌号码 varchar(255) CHECK (length(对方车牌号码) <= 255),
  对方车辆类型 varchar(255) CHECK (length(对方车辆类型) <= 255),
  对方损坏程度 longtext,
  公司给对方的暂时负担金额 variant text CHECK (length(公司给对方的暂时负担金额) <= 255),
  "本公司负担差额(相抵)" variant text CHECK (length("本公司负担差额(相抵)") <= 255),
  对方负担金额 variant text CHECK (length(对方负担金额) <= 255),
  备注 longtext
);

CREATE TABLE 发货台帐 (
  编号 integer PRIMARY KEY AUTOINCREMENT,
  发货日期 datetime CHECK (typeof(发货日期) IN ('integer','real','null')),
  品种 varchar(50) CHECK (length(品种) <= 50),
  运输单位 varchar(50) CHECK (length(运输单位) <= 50),
  协议号 varchar(50) CHECK (length(协议号) <= 50),
  应到时间 datetime CHECK (typeof(应到时间) IN ('integer','real','null')),
  装货地点 varchar(50) CHECK (length(装货地点) <= 50),
  卸货地点 varchar(50) CHECK (length(卸货地点) <= 50),
  数量 double CHECK (typeof(数量) IN ('integer','real','null')),
  吨位1 double CHECK (typeof(吨位1) IN ('integer','real','null')),
  材料 varchar(50) CHECK (length(材料) <= 50),
  吨位2 double CHECK (typeof(吨位2) IN ('integer','real','null')),
  回货 varchar(50) CHECK (length(回货) <= 50),
  吨位3 double CHECK (typeof(吨位3) IN ('integer','real','null')),
  议价 double CHECK (typeof(议价) IN ('integer','real','null')),
  结算号码 varchar(50) CHECK (length(结算号码) <= 50),
  结算吨位 double CHECK (typeof(结算吨位) IN ('integer','real','null')),
  里程 double CHECK (typeof(里程) IN ('integer','real','null')),
  单价 double CHECK (typeof(单价) IN ('integer','real','null')),
  金额 double CHECK (typeof(金额) IN ('integer','real','null')),
  过路过桥 double CHECK (typeof(过路过桥) IN ('integer','real','null')),
  实结金额 double CHECK (typeof(实结金额) IN ('integer','real','null')),
  管理费 double CHECK (typeof(管理费) IN ('integer','real','null')),
  比例 double CHECK (typeof(比例) IN ('integer','real','null')),
  备注 varchar(200) CHECK (length(备注) <= 200)
);

CREATE TABLE 费用合计 (
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  维修费用 double CHECK (typeof(维修费用) IN ('integer','real','null')),
  燃料费用 double CHECK (typeof(燃料费用) IN ('integer','real','null')),
  洗车费用 double CHECK (typeof(洗车费用) IN ('integer','real','null')),
  养路费用 double CHECK (typeof(养路费用) IN ('integer','real','null')),
  停车费用 double CHECK (typeof(停车费用) IN ('integer','real','null')),
  保险费用 double CHECK (typeof(保险费用) IN ('integer','real','null')),
  年审费用 double CHECK (typeof(年审费用) IN ('integer','real','null')),
  路桥费用 double CHECK (typeof(路桥费用) IN ('integer','real','null')),
  其它费用 double CHECK (typeof(其它费用) IN ('integer','real','null')),
  合计 double CHECK (typeof(合计) IN ('integer','real','null'))
);

-- User names are looked up whatever their letter case.
CREATE TABLE 工作人员 (
  职员姓名 varchar(50) COLLATE NOCASE CHECK (length(职员姓名) <= 50),
  操作密码 varchar(50) CHECK (length(操作密码) <= 50)
);

-- Each login user's password as a salted slow hash, and whether the user manages users.
-- A user without a row here still has a plain password in 工作人员, which the first
-- successful login turns into a hash.
CREATE TABLE 用户口令 (
  职员姓名 varchar(50) COLLATE NOCASE CHECK (length(职员姓名) <= 50),
  口令散列 varchar(255) CHECK (length(口令散列) <= 255),
  管理员 integer CHECK (typeof(管理员) IN ('integer','null'))
);

-- The papers attached to records: a vehicle's, a driver's, an expense's, an accident's
-- (归属 the kind of record, 归属键 which one). Lists read only this table; the bytes are
-- apart in 附件内容, read when a paper is opened.
CREATE TABLE 附件 (
  编号 integer PRIMARY KEY,
  归属 varchar(20) CHECK (length(归属) <= 20),
  归属键 varchar(255) CHECK (length(归属键) <= 255),
  文件名 varchar(255) CHECK (length(文件名) <= 255),
  类型 varchar(100) CHECK (length(类型) <= 100),
  大小 integer CHECK (typeof(大小) IN ('integer','null')),
  添加时间 datetime CHECK (typeof(添加时间) IN ('integer','real','null')),
  添加人 varchar(50) CHECK (length(添加人) <= 50),
  缩略图 blob
);

CREATE TABLE 附件内容 (
  附件编号 integer PRIMARY KEY,
  内容 blob
);

-- The paper a reminder is about (提醒: the reminder's row in warning).
CREATE TABLE 提醒附件 (
  提醒 integer PRIMARY KEY,
  附件编号 integer
);

CREATE TABLE cldt (
  编号 integer PRIMARY KEY AUTOINCREMENT,
  rq datetime CHECK (typeof(rq) IN ('integer','real','null')),
  cphm varchar(20) CHECK (length(cphm) <= 20),
  jsy varchar(10) CHECK (length(jsy) <= 10),
  lxfs varchar(50) CHECK (length(lxfs) <= 50),
  sfd varchar(50) CHECK (length(sfd) <= 50),
  mdd varchar(50) CHECK (length(mdd) <= 50),
  czhw varchar(200) CHECK (length(czhw) <= 200),
  fcsj datetime CHECK (typeof(fcsj) IN ('integer','real','null')),
  ddsj datetime CHECK (typeof(ddsj) IN ('integer','real','null')),
  bz varchar(100) CHECK (length(bz) <= 100),
  zt varchar(10) CHECK (length(zt) <= 10),
  cllx varchar(50) CHECK (length(cllx) <= 50)
);

CREATE TABLE ltcp (
  序号 varchar(255) CHECK (length(序号) <= 255),
  轮胎厂牌 varchar(255) CHECK (length(轮胎厂牌) <= 255),
  备注 varchar(255) CHECK (length(备注) <= 255)
);

CREATE TABLE ltdj (
  编号 integer PRIMARY KEY AUTOINCREMENT,
  登记日期 datetime CHECK (typeof(登记日期) IN ('integer','real','null')),
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  "装用/卸下" varchar(255) CHECK (length("装用/卸下") <= 255),
  轮胎编号 varchar(255) CHECK (length(轮胎编号) <= 255),
  车胎厂牌 varchar(255) CHECK (length(车胎厂牌) <= 255),
  轮胎规格 varchar(255) CHECK (length(轮胎规格) <= 255),
  里程表读数 double CHECK (typeof(里程表读数) IN ('integer','real','null')),
  异常情况 varchar(255) CHECK (length(异常情况) <= 255),
  备注 varchar(255) CHECK (length(备注) <= 255)
);

CREATE TABLE warning (
  orderID varchar(255) CHECK (length(orderID) <= 255),
  warningItem varchar(255) CHECK (length(warningItem) <= 255),
  carID varchar(255) CHECK (length(carID) <= 255),
  expiretime datetime CHECK (typeof(expiretime) IN ('integer','real','null')),
  remaindays double CHECK (typeof(remaindays) IN ('integer','real','null')),
  warningdays integer CHECK (typeof(warningdays) IN ('integer','null')),
  iswarning varchar(255) CHECK (length(iswarning) <= 255),
  remark varchar(255) CHECK (length(remark) <= 255)
);

-- Maintenance plans: the items with their intervals, each vehicle's plan, the services done
-- and the odometer readings typed in the plan window.
CREATE TABLE 保养项目 (
  项目名称 varchar(50) CHECK (length(项目名称) <= 50),
  间隔公里 double CHECK (typeof(间隔公里) IN ('integer','real','null')),
  间隔月数 integer CHECK (typeof(间隔月数) IN ('integer','null')),
  提前公里 double CHECK (typeof(提前公里) IN ('integer','real','null')),
  提前天数 integer CHECK (typeof(提前天数) IN ('integer','null')),
  车辆类型 varchar(50) CHECK (length(车辆类型) <= 50),
  备注 varchar(255) CHECK (length(备注) <= 255)
);

CREATE TABLE 保养计划 (
  编号 integer PRIMARY KEY AUTOINCREMENT,
  车牌号码 varchar(50) CHECK (length(车牌号码) <= 50),
  项目名称 varchar(50) CHECK (length(项目名称) <= 50),
  间隔公里 double CHECK (typeof(间隔公里) IN ('integer','real','null')),
  间隔月数 integer CHECK (typeof(间隔月数) IN ('integer','null')),
  提前公里 double CHECK (typeof(提前公里) IN ('integer','real','null')),
  提前天数 integer CHECK (typeof(提前天数) IN ('integer','null')),
  上次日期 datetime CHECK (typeof(上次日期) IN ('integer','real','null')),
  上次里程 double CHECK (typeof(上次里程) IN ('integer','real','null')),
  下次日期 datetime CHECK (typeof(下次日期) IN ('integer','real','null')),
  暂停 integer CHECK (typeof(暂停) IN ('integer','null')),
  备注 varchar(255) CHECK (length(备注) <= 255)
);

CREATE TABLE 保养记录 (
  编号 integer PRIMARY KEY AUTOINCREMENT,
  计划编号 integer CHECK (typeof(计划编号) IN ('integer','null')),
  车牌号码 varchar(50) CHECK (length(车牌号码) <= 50),
  项目名称 varchar(50) CHECK (length(项目名称) <= 50),
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  里程 double CHECK (typeof(里程) IN ('integer','real','null')),
  备注 varchar(255) CHECK (length(备注) <= 255)
);

CREATE TABLE 里程读数 (
  编号 integer PRIMARY KEY AUTOINCREMENT,
  车牌号码 varchar(50) CHECK (length(车牌号码) <= 50),
  日期 datetime CHECK (typeof(日期) IN ('integer','real','null')),
  读数 double CHECK (typeof(读数) IN ('integer','real','null')),
  搁置 integer CHECK (typeof(搁置) IN ('integer','null')),
  备注 varchar(255) CHECK (length(备注) <= 255)
);

CREATE TABLE 违章登记 (
  编号 integer PRIMARY KEY AUTOINCREMENT,
  发生时间 datetime CHECK (typeof(发生时间) IN ('integer','real','null')),
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  驾驶员 varchar(255) CHECK (length(驾驶员) <= 255),
  地点 varchar(255) CHECK (length(地点) <= 255),
  违章行为 varchar(255) CHECK (length(违章行为) <= 255),
  罚款 double CHECK (typeof(罚款) IN ('integer','real','null')) CHECK (罚款 >= 0),
  扣分 integer CHECK (typeof(扣分) IN ('integer','null')) CHECK (扣分 >= 0),
  处理状态 varchar(10) CHECK (处理状态 IN ('未处理','已处理','已缴款')),
  处理日期 datetime CHECK (typeof(处理日期) IN ('integer','real','null')),
  经手人 varchar(255) CHECK (length(经手人) <= 255),
  备注 longtext
);

CREATE TABLE 车辆状态 (
  编号 integer PRIMARY KEY AUTOINCREMENT,
  车牌号码 varchar(255) CHECK (length(车牌号码) <= 255),
  状态 varchar(10) CHECK (状态 IN ('在用','停用','报废')),
  日期 datetime CHECK (typeof(日期) IN ('integer','real')),
  备注 varchar(255) CHECK (length(备注) <= 255),
  经手人 varchar(255) CHECK (length(经手人) <= 255),
  登记时间 datetime CHECK (typeof(登记时间) IN ('integer','real','null'))
);

-- Indexes the plate and date conditions of the lists and totals use.
CREATE INDEX 维修费用_车牌日期 ON 维修费用 (车牌号码, 日期);
CREATE INDEX 维修费用_日期 ON 维修费用 (日期);
CREATE INDEX 燃料费用_车牌日期 ON 燃料费用 (车牌号码, 日期);
CREATE INDEX 燃料费用_日期 ON 燃料费用 (日期);
CREATE INDEX 洗车费用_车牌日期 ON 洗车费用 (车牌号码, 日期);
CREATE INDEX 洗车费用_日期 ON 洗车费用 (日期);
CREATE INDEX 养路费用_车牌日期 ON 养路费用 (车牌号码, 日期);
CREATE INDEX 养路费用_日期 ON 养路费用 (日期);
CREATE INDEX 停车费用_车牌日期 ON 停车费用 (车牌号码, 日期);
CREATE INDEX 停车费用_日期 ON 停车费用 (日期);
CREATE INDEX 保险费用_车牌日期 ON 保险费用 (车牌号码, 日期);
CREATE INDEX 保险费用_日期 ON 保险费用 (日期);
CREATE INDEX 年审费用_车牌日期 ON 年审费用 (车牌号码, 日期);
CREATE INDEX 年审费用_日期 ON 年审费用 (日期);
CREATE INDEX 路桥费用_车牌日期 ON 路桥费用 (车牌号码, 日期);
CREATE INDEX 路桥费用_日期 ON 路桥费用 (日期);
CREATE INDEX 其它费用_车牌日期 ON 其它费用 (车牌号码, 日期);
CREATE INDEX 其它费用_日期 ON 其它费用 (日期);
-- The totals read the plate, the date and the summed amount from these alone.
CREATE INDEX 维修费用_车牌日期合计 ON 维修费用 (车牌号码, 日期, 合计);
CREATE INDEX 燃料费用_车牌日期金额 ON 燃料费用 (车牌号码, 日期, 金额);
CREATE INDEX 洗车费用_车牌日期合计金额 ON 洗车费用 (车牌号码, 日期, 合计金额);
CREATE INDEX 养路费用_车牌日期金额 ON 养路费用 (车牌号码, 日期, 金额);
CREATE INDEX 停车费用_车牌日期合计金额 ON 停车费用 (车牌号码, 日期, 合计金额);
CREATE INDEX 保险费用_车牌日期金额 ON 保险费用 (车牌号码, 日期, 金额);
CREATE INDEX 年审费用_车牌日期金额 ON 年审费用 (车牌号码, 日期, 金额);
CREATE INDEX 路桥费用_车牌日期费用金额 ON 路桥费用 (车牌号码, 日期, 费用金额);
CREATE INDEX 其它费用_车牌日期费用金额 ON 其它费用 (车牌号码, 日期, 费用金额);
CREATE INDEX 使用记录_车牌 ON 使用记录 (车牌号码);
CREATE INDEX 使用记录_发车日期 ON 使用记录 (发车日期);
CREATE INDEX 发货台帐_发货日期 ON 发货台帐 (发货日期);
CREATE INDEX 车辆登记_车牌 ON 车辆登记 (车牌号码);
CREATE INDEX 驾驶人员_姓名 ON 驾驶人员 (姓名);
CREATE INDEX 工作人员_姓名 ON 工作人员 (职员姓名);
CREATE UNIQUE INDEX 用户口令_姓名 ON 用户口令 (职员姓名);
CREATE INDEX cldt_cphm ON cldt (cphm);
CREATE INDEX ltdj_车牌 ON ltdj (车牌号码);
CREATE INDEX ltdj_登记日期 ON ltdj (登记日期);
CREATE INDEX 保养计划_车牌 ON 保养计划 (车牌号码);
CREATE INDEX 保养记录_车牌 ON 保养记录 (车牌号码, 日期);
CREATE INDEX 里程读数_车牌 ON 里程读数 (车牌号码, 读数);
-- The odometer reading per vehicle is the highest of these.
CREATE INDEX 使用记录_车牌终止里程 ON 使用记录 (车牌号码, 终止里程);
CREATE INDEX 维修费用_车牌日期里程表读数 ON 维修费用 (车牌号码, 日期, 里程表读数);

-- The common maintenance items, which the office may change or remove.
INSERT INTO 保养项目 (项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数) VALUES ('机油机滤', 5000, 6, 500, 15);
INSERT INTO 保养项目 (项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数) VALUES ('空气滤清器', 20000, 12, 1000, 30);
INSERT INTO 保养项目 (项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数) VALUES ('轮胎换位', 10000, null, 500, null);
INSERT INTO 保养项目 (项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数) VALUES ('刹车油', 40000, 24, 2000, 30);
INSERT INTO 保养项目 (项目名称, 间隔公里, 间隔月数, 提前公里, 提前天数) VALUES ('二级维护', 15000, 6, 1000, 15);
CREATE INDEX 违章登记_车牌时间罚款 ON 违章登记 (车牌号码, 发生时间, 罚款);
CREATE INDEX 违章登记_驾驶员时间 ON 违章登记 (驾驶员, 发生时间);
CREATE INDEX 车辆状态_车牌日期 ON 车辆状态 (车牌号码, 日期);
CREATE INDEX 附件_归属 ON 附件 (归属, 归属键);
-- The average daily distances of the fleet are read from the trips of the last days alone.
CREATE INDEX 使用记录_发车日期车牌终止里程 ON 使用记录 (发车日期, 车牌号码, 终止里程);
-- Each vehicle's odometer: the highest trip end, the latest repair's reading, the highest typed
-- reading and the highest of them; the upgrade list's last step makes the triggers that keep it.
CREATE TABLE 当前里程 (
  车牌号码 varchar(255) NOT NULL PRIMARY KEY,
  行程 double,
  维修 double,
  录入 double,
  里程 double
);

-- The administrator; the login dialog's hint line shows this initial password.
INSERT INTO 工作人员 (职员姓名, 操作密码) VALUES ('管理员', '2580');
