-- Demo organisation for the local backend: 25 people (one administrator, members, one bot),
-- departments, groups of every kind with some history, a few tasks, events, a duty roster and
-- leave requests. Sign-in names are in README.md.
SET client_min_messages = warning;

CREATE TEMP TABLE demo_people (username text, display_name text, department text, role text, password text);
INSERT INTO demo_people VALUES
  ('quantri',      'Nguyễn Văn An',   'Ban Giám Đốc', 'admin',  'QuanTri@2026'),
  ('tranthibinh',  'Trần Thị Bình',   'Kế toán',      'member', 'MatKhau@2026'),
  ('lequangcuong', 'Lê Quang Cường',  'Kỹ thuật',     'member', 'MatKhau@2026'),
  ('phamthidung',  'Phạm Thị Dung',   'Nhân sự',      'member', 'MatKhau@2026'),
  ('hoangvanem',   'Hoàng Văn Em',    'Kinh doanh',   'member', 'MatKhau@2026'),
  ('vuthiphuong',  'Vũ Thị Phương',   'Marketing',    'member', 'MatKhau@2026'),
  ('dangvangiang', 'Đặng Văn Giang',  'Kỹ thuật',     'member', 'MatKhau@2026'),
  ('buithihoa',    'Bùi Thị Hoa',     'Kế toán',      'member', 'MatKhau@2026'),
  ('dovanhung',    'Đỗ Văn Hùng',     'Kinh doanh',   'member', 'MatKhau@2026'),
  ('ngothikhanh',  'Ngô Thị Khánh',   'Nhân sự',      'member', 'MatKhau@2026'),
  ('duongvanlam',  'Dương Văn Lâm',   'Kỹ thuật',     'member', 'MatKhau@2026'),
  ('lythimai',     'Lý Thị Mai',      'Marketing',    'member', 'MatKhau@2026'),
  ('trinhvannam',  'Trịnh Văn Nam',   'Kinh doanh',   'member', 'MatKhau@2026'),
  ('maithioanh',   'Mai Thị Oanh',    'Hành chính',   'member', 'MatKhau@2026'),
  ('tovanphuc',    'Tô Văn Phúc',     'Kỹ thuật',     'member', 'MatKhau@2026'),
  ('hathiquynh',   'Hà Thị Quỳnh',    'Kế toán',      'member', 'MatKhau@2026'),
  ('lamvanson',    'Lâm Văn Sơn',     'Ban Giám Đốc', 'member', 'MatKhau@2026'),
  ('caothitam',    'Cao Thị Tâm',     'Hành chính',   'member', 'MatKhau@2026'),
  ('dinhvanthang', 'Đinh Văn Thắng',  'Kỹ thuật',     'member', 'MatKhau@2026'),
  ('luuthiuyen',   'Lưu Thị Uyên',    'Marketing',    'member', 'MatKhau@2026'),
  ('phanvanvinh',  'Phan Văn Vinh',   'Kinh doanh',   'member', 'MatKhau@2026'),
  ('trieuthixuan', 'Triệu Thị Xuân',  'Nhân sự',      'member', 'MatKhau@2026'),
  ('quachvanyen',  'Quách Văn Yên',   'Kỹ thuật',     'member', 'MatKhau@2026'),
  ('kieuthithao',  'Kiều Thị Thảo',   'Ban Giám Đốc', 'member', 'MatKhau@2026'),
  ('thongbao',     'Bot Thông báo',   'Hành chính',   'bot',    'BotThongBao@2026');

SELECT private.create_user(username || '@teamlume.local', password, display_name, role, username) FROM demo_people;
INSERT INTO public.employee_departments (user_id, department)
SELECT p.id, d.department FROM demo_people d JOIN public.profiles p ON p.username = d.username;
UPDATE public.profiles SET last_seen_at = now() - (random() * interval '3 days');

CREATE FUNCTION pg_temp.uid(u text) RETURNS uuid LANGUAGE sql AS $$ SELECT id FROM public.profiles WHERE username = u $$;

DO $$
DECLARE
  g_all uuid; g_tech uuid; g_sales uuid; g_news uuid; g_topic uuid; g_bot uuid; g_dm1 uuid; g_dm2 uuid;
  m uuid; poll_msg uuid; poll uuid; root1 uuid; root2 uuid; t_bid uuid; t_doc uuid;
  admin uuid := pg_temp.uid('quantri');
  bot uuid := pg_temp.uid('thongbao');
BEGIN
  INSERT INTO public.groups (name, description, type, created_by, created_at)
  VALUES ('Cả công ty', 'Trao đổi chung của toàn công ty', 'normal', admin, now() - interval '30 days') RETURNING id INTO g_all;
  INSERT INTO public.group_members (group_id, user_id, role, created_at)
  SELECT g_all, id, CASE WHEN id = admin THEN 'admin' ELSE 'member' END, now() - interval '30 days'
  FROM public.profiles WHERE role <> 'bot';

  INSERT INTO public.groups (name, description, type, created_by, created_at)
  VALUES ('Phòng Kỹ thuật', 'Nhóm làm việc của phòng Kỹ thuật', 'normal', pg_temp.uid('lequangcuong'), now() - interval '20 days')
  RETURNING id INTO g_tech;
  INSERT INTO public.group_members (group_id, user_id, role)
  SELECT g_tech, e.user_id, CASE WHEN p.username = 'lequangcuong' THEN 'admin' ELSE 'member' END
  FROM public.employee_departments e JOIN public.profiles p ON p.id = e.user_id WHERE e.department = 'Kỹ thuật';

  INSERT INTO public.groups (name, description, type, created_by, created_at)
  VALUES ('Phòng Kinh doanh', 'Khách hàng, báo giá và hợp đồng', 'normal', pg_temp.uid('hoangvanem'), now() - interval '18 days')
  RETURNING id INTO g_sales;
  INSERT INTO public.group_members (group_id, user_id, role)
  SELECT g_sales, e.user_id, CASE WHEN p.username = 'hoangvanem' THEN 'admin' ELSE 'member' END
  FROM public.employee_departments e JOIN public.profiles p ON p.id = e.user_id WHERE e.department = 'Kinh doanh';
  INSERT INTO public.group_members (group_id, user_id, role) VALUES (g_sales, admin, 'admin');

  -- The board: its members approve leave requests; the program is told its id (board_group_id).
  INSERT INTO public.groups (name, description, type, created_by, created_at)
  VALUES ('Ban Giám Đốc', 'Ban Giám Đốc công ty', 'normal', admin, now() - interval '30 days');
  INSERT INTO public.group_members (group_id, user_id, role)
  SELECT g.id, p.id, CASE WHEN p.username = 'quantri' THEN 'admin' ELSE 'member' END
  FROM public.groups g, public.profiles p
  WHERE g.name = 'Ban Giám Đốc' AND p.username IN ('quantri', 'lamvanson', 'kieuthithao');

  INSERT INTO public.groups (name, description, type, created_by, created_at)
  VALUES ('Thông báo chung', 'Thông báo chính thức của Ban Giám Đốc', 'announcement', admin, now() - interval '29 days')
  RETURNING id INTO g_news;
  INSERT INTO public.group_members (group_id, user_id, role)
  SELECT g_news, id, CASE WHEN username IN ('quantri', 'lamvanson', 'kieuthithao') THEN 'admin' ELSE 'member' END
  FROM public.profiles WHERE role <> 'bot';

  INSERT INTO public.groups (name, description, type, created_by, created_at)
  VALUES ('Góp ý cải tiến', 'Mỗi chủ đề một ý tưởng, bình luận bên dưới', 'topic', admin, now() - interval '15 days')
  RETURNING id INTO g_topic;
  INSERT INTO public.group_members (group_id, user_id, role)
  SELECT g_topic, id, CASE WHEN id = admin THEN 'admin' ELSE 'member' END FROM public.profiles WHERE role <> 'bot';

  INSERT INTO public.groups (name, description, type, created_by, created_at)
  VALUES ('Thông báo công việc', 'Kênh bot: nhắc việc và hạn chót', 'bot', admin, now() - interval '25 days')
  RETURNING id INTO g_bot;
  INSERT INTO public.group_members (group_id, user_id, role)
  SELECT g_bot, id, CASE WHEN id IN (admin, bot) THEN 'admin' ELSE 'member' END FROM public.profiles;

  INSERT INTO public.groups (name, type, created_by, created_at) VALUES ('', 'dm', admin, now() - interval '10 days') RETURNING id INTO g_dm1;
  INSERT INTO public.group_members (group_id, user_id) VALUES (g_dm1, admin), (g_dm1, pg_temp.uid('tranthibinh'));
  INSERT INTO public.groups (name, type, created_by, created_at)
  VALUES ('', 'dm', pg_temp.uid('lequangcuong'), now() - interval '7 days') RETURNING id INTO g_dm2;
  INSERT INTO public.group_members (group_id, user_id) VALUES (g_dm2, pg_temp.uid('lequangcuong')), (g_dm2, pg_temp.uid('dangvangiang'));

  -- History
  INSERT INTO public.messages (group_id, sender_id, content, created_at) VALUES
    (g_all, admin, 'Chào mừng mọi người đến với TeamLume! 🎉', now() - interval '30 days'),
    (g_all, pg_temp.uid('tranthibinh'), 'Chào cả nhà, em là Bình bên Kế toán ạ.', now() - interval '29 days 23 hours'),
    (g_all, pg_temp.uid('lequangcuong'), 'Phòng Kỹ thuật có mặt 👋', now() - interval '29 days 22 hours'),
    (g_all, pg_temp.uid('phamthidung'), 'Nhắc mọi người cập nhật thông tin cá nhân trước thứ Sáu nhé.', now() - interval '5 days'),
    (g_all, pg_temp.uid('hoangvanem'), 'Tuần này phòng Kinh doanh chốt được hai hợp đồng mới!', now() - interval '2 days'),
    (g_all, pg_temp.uid('vuthiphuong'), 'Chúc mừng anh Em và cả phòng 👏', now() - interval '2 days' + interval '5 minutes'),
    (g_all, admin, 'Chiều thứ Sáu cả công ty liên hoan lúc 17h30 tại tầng 5.', now() - interval '1 day'),
    (g_all, pg_temp.uid('maithioanh'), 'Em đã đặt bàn cho 25 người rồi ạ.', now() - interval '20 hours');
  INSERT INTO public.messages (group_id, sender_id, content, pinned, created_at)
  VALUES (g_all, admin, 'Quy định làm việc: 8h00–17h30, nghỉ trưa 12h00–13h00.', true, now() - interval '28 days')
  RETURNING id INTO m;
  INSERT INTO public.message_reactions (message_id, user_id, emoji)
  VALUES (m, pg_temp.uid('tranthibinh'), 'thumbs_up'), (m, pg_temp.uid('lequangcuong'), 'thumbs_up'), (m, pg_temp.uid('vuthiphuong'), 'heart');

  INSERT INTO public.messages (group_id, sender_id, content, created_at) VALUES
    (g_tech, pg_temp.uid('lequangcuong'), 'Máy chủ thử nghiệm đã nâng cấp xong.', now() - interval '3 days'),
    (g_tech, pg_temp.uid('dangvangiang'), 'Em kiểm tra lại bản dựng đêm qua thấy ổn rồi anh.', now() - interval '3 days' + interval '10 minutes'),
    (g_tech, pg_temp.uid('duongvanlam'), 'Chiều nay họp rà soát mã lúc 15h nhé.', now() - interval '6 hours');
  INSERT INTO public.messages (group_id, sender_id, content, edited, edited_at, created_at)
  VALUES (g_tech, pg_temp.uid('tovanphuc'), 'Mình sẽ viết tài liệu hướng dẫn triển khai.', true, now() - interval '1 hour', now() - interval '2 hours')
  RETURNING id INTO m;
  INSERT INTO public.message_edit_history (message_id, old_content, edited_at)
  VALUES (m, 'Mình sẽ viết tài liệu triển khai.', now() - interval '1 hour');

  INSERT INTO public.messages (group_id, sender_id, content, content_type, created_at)
  VALUES (g_tech, pg_temp.uid('lequangcuong'), 'Chọn ngày tổ chức buổi chia sẻ kỹ thuật?', 'poll', now() - interval '1 day')
  RETURNING id INTO poll_msg;
  INSERT INTO public.polls (message_id, question, options, multiple_choice, created_by)
  VALUES (poll_msg, 'Chọn ngày tổ chức buổi chia sẻ kỹ thuật?',
          '[{"text":"Thứ Ba"},{"text":"Thứ Năm"},{"text":"Thứ Sáu"}]', false, pg_temp.uid('lequangcuong'))
  RETURNING id INTO poll;
  INSERT INTO public.poll_votes (poll_id, user_id, option_index) VALUES
    (poll, pg_temp.uid('dangvangiang'), 1), (poll, pg_temp.uid('duongvanlam'), 1), (poll, pg_temp.uid('tovanphuc'), 2);

  INSERT INTO public.messages (group_id, sender_id, content, created_at) VALUES
    (g_sales, pg_temp.uid('hoangvanem'), 'Báo giá cho khách hàng Minh Phát gửi trước 10h mai nhé.', now() - interval '1 day'),
    (g_sales, pg_temp.uid('dovanhung'), 'Dạ em gửi rồi ạ.', now() - interval '23 hours'),
    (g_sales, pg_temp.uid('phanvanvinh'), 'Khách hẹn ký hợp đồng vào thứ Hai.', now() - interval '3 hours');

  INSERT INTO public.messages (group_id, sender_id, content, created_at) VALUES
    (g_news, admin, 'Công ty nghỉ Tết Dương lịch từ 01/01 đến hết 02/01.', now() - interval '12 days'),
    (g_news, pg_temp.uid('lamvanson'), 'Từ tháng sau áp dụng chấm công trên TeamLume.', now() - interval '4 days');

  INSERT INTO public.messages (group_id, sender_id, content, created_at)
  VALUES (g_topic, pg_temp.uid('vuthiphuong'), 'Đề xuất: thêm góc đọc sách ở tầng 3', now() - interval '6 days') RETURNING id INTO root1;
  INSERT INTO public.messages (group_id, sender_id, content, reply_to, created_at) VALUES
    (g_topic, pg_temp.uid('lythimai'), 'Ủng hộ! Em có thể góp vài cuốn.', root1, now() - interval '6 days' + interval '1 hour'),
    (g_topic, admin, 'Hay đấy, phòng Hành chính xem giúp chỗ đặt kệ.', root1, now() - interval '5 days');
  INSERT INTO public.messages (group_id, sender_id, content, created_at)
  VALUES (g_topic, pg_temp.uid('dinhvanthang'), 'Đề xuất: họp giao ban 15 phút mỗi sáng', now() - interval '2 days') RETURNING id INTO root2;
  INSERT INTO public.messages (group_id, sender_id, content, reply_to, created_at)
  VALUES (g_topic, pg_temp.uid('quachvanyen'), 'Nên thử trong một tháng rồi đánh giá.', root2, now() - interval '1 day');

  INSERT INTO public.messages (group_id, sender_id, content, created_at) VALUES
    (g_bot, bot, 'Nhắc việc: nộp báo cáo tuần trước 17h hôm nay.', now() - interval '2 days'),
    (g_bot, bot, 'Hạn chót: hoàn thiện hồ sơ dự thầu vào ngày mai.', now() - interval '5 hours');

  INSERT INTO public.messages (group_id, sender_id, content, created_at) VALUES
    (g_dm1, admin, 'Bình ơi, gửi anh bảng lương tháng này nhé.', now() - interval '3 days'),
    (g_dm1, pg_temp.uid('tranthibinh'), 'Dạ, em gửi trong chiều nay ạ.', now() - interval '3 days' + interval '4 minutes'),
    (g_dm2, pg_temp.uid('lequangcuong'), 'Giang xem giúp anh lỗi đăng nhập trên bản thử nhé.', now() - interval '1 day'),
    (g_dm2, pg_temp.uid('dangvangiang'), 'Vâng anh, em đang xem.', now() - interval '23 hours');

  -- Everyone has read everything up to a day ago.
  UPDATE public.group_members SET last_read_at = now() - interval '1 day';

  INSERT INTO public.chat_tags (user_id, name, sort_order) VALUES (admin, 'Quan trọng', 0), (admin, 'Theo dõi', 1);
  INSERT INTO public.notifications (user_id, title, body, type, group_id, created_at) VALUES
    (admin, 'Nhóm mới', 'Bạn được thêm vào nhóm "Phòng Kinh doanh"', 'group_added', g_sales, now() - interval '18 days'),
    (pg_temp.uid('tranthibinh'), 'Nhắc việc', 'Nộp báo cáo tuần trước 17h hôm nay', 'task', NULL, now() - interval '2 days');
  INSERT INTO public.leave_approver_pool (user_id, sort_order, active)
  VALUES (admin, 3, true), (pg_temp.uid('lamvanson'), 2, true), (pg_temp.uid('kieuthithao'), 1, true);

  INSERT INTO public.tasks (title, description, priority, created_by, assigned_by, assigned_by_ids, assigned_to,
                            assigned_to_ids, due_date)
  VALUES ('Chuẩn bị hồ sơ dự thầu', 'Tổng hợp hồ sơ năng lực và báo giá.', 'high', admin, admin, ARRAY[admin::text],
          pg_temp.uid('hoangvanem'), ARRAY[pg_temp.uid('hoangvanem')::text], now() + interval '2 days'),
         ('Cập nhật tài liệu triển khai', NULL, 'medium', pg_temp.uid('lequangcuong'), pg_temp.uid('lequangcuong'),
          ARRAY[pg_temp.uid('lequangcuong')::text], pg_temp.uid('tovanphuc'), ARRAY[pg_temp.uid('tovanphuc')::text],
          now() + interval '5 days');

  -- The bell: a dozen notifications for the administrator (six unread, so it shows "5+" and the
  -- popup its ten newest) and a few for a member, about the demo tasks, groups and the bot channel.
  SELECT id INTO t_bid FROM public.tasks WHERE title = 'Chuẩn bị hồ sơ dự thầu';
  SELECT id INTO t_doc FROM public.tasks WHERE title = 'Cập nhật tài liệu triển khai';
  INSERT INTO public.notifications (user_id, title, body, type, task_id, group_id, created_at, read_at) VALUES
    (admin, 'Bình luận mới', 'Hoàng Văn Em: Em đã gửi bản báo giá, anh xem giúp em ạ', 'comment', t_bid, NULL, now() - interval '4 minutes', NULL),
    (admin, 'Nhiệm vụ sắp đến hạn', '"Chuẩn bị hồ sơ dự thầu" hết hạn sau 2 ngày', 'task', t_bid, NULL, now() - interval '35 minutes', NULL),
    (admin, 'Kênh thông báo', 'Bạn được thêm vào kênh "Thông báo công việc"', 'group_added', NULL, g_bot, now() - interval '2 hours', NULL),
    (admin, 'Bình luận mới', 'Lê Quang Cường: Tài liệu triển khai đã cập nhật mục 3', 'comment', t_doc, NULL, now() - interval '3 hours', NULL),
    (admin, 'Nhóm mới', 'Bạn được thêm vào nhóm "Góp ý cải tiến"', 'group_added', NULL, g_topic, now() - interval '5 hours', NULL),
    (admin, 'Nhiệm vụ được cập nhật', '"Cập nhật tài liệu triển khai" chuyển sang đang làm', 'task', t_doc, NULL, now() - interval '1 day', NULL),
    (admin, 'Nhiệm vụ mới', 'Bạn đã giao "Chuẩn bị hồ sơ dự thầu" cho Hoàng Văn Em', 'task', t_bid, NULL, now() - interval '2 days', now() - interval '2 days'),
    (admin, 'Bình luận mới', 'Hoàng Văn Em: Em nhận việc ạ', 'comment', t_bid, NULL, now() - interval '2 days' + interval '10 minutes', now() - interval '1 day'),
    (admin, 'Nhóm mới', 'Bạn được thêm vào nhóm "Thông báo chung"', 'group_added', NULL, g_news, now() - interval '4 days', now() - interval '4 days'),
    (admin, 'Nhóm mới', 'Bạn được thêm vào nhóm "Phòng Kỹ thuật"', 'group_added', NULL, g_tech, now() - interval '6 days', now() - interval '5 days'),
    (admin, 'Nhắc việc', 'Duyệt kế hoạch tuần trước 9h sáng thứ Hai', 'task', NULL, NULL, now() - interval '8 days', now() - interval '8 days'),
    (pg_temp.uid('tranthibinh'), 'Bình luận mới', 'Nguyễn Văn An: Bình gửi giúp anh số liệu quý này nhé', 'comment', t_bid, NULL, now() - interval '20 minutes', NULL),
    (pg_temp.uid('tranthibinh'), 'Nhóm mới', 'Bạn được thêm vào nhóm "Góp ý cải tiến"', 'group_added', NULL, g_topic, now() - interval '1 day', NULL),
    (pg_temp.uid('tranthibinh'), 'Kênh thông báo', 'Bạn được thêm vào kênh "Thông báo công việc"', 'group_added', NULL, g_bot, now() - interval '3 days', now() - interval '3 days');

  INSERT INTO public.calendar_events (title, description, location, start_at, end_at, created_by, member_ids, repeat_freq,
                                      repeat_interval, category)
  VALUES ('Giao ban đầu tuần', 'Rà soát kế hoạch tuần', 'Phòng họp tầng 5',
          date_trunc('week', now()) + interval '1 week 2 hours', date_trunc('week', now()) + interval '1 week 3 hours',
          admin, ARRAY[admin::text, pg_temp.uid('lamvanson')::text, pg_temp.uid('kieuthithao')::text, pg_temp.uid('lequangcuong')::text],
          'weekly', 1, 'meeting'),
         ('Đào tạo an toàn thông tin', NULL, 'Trực tuyến', now() + interval '3 days', now() + interval '3 days 2 hours',
          pg_temp.uid('lequangcuong'), ARRAY[pg_temp.uid('lequangcuong')::text, pg_temp.uid('dangvangiang')::text],
          'none', 1, 'training');

  INSERT INTO public.duty_rosters (title, description, location, created_by, start_date, notify_time)
  VALUES ('Trực nhật văn phòng', 'Dọn dẹp khu pantry và tưới cây', 'Tầng 5', admin, date_trunc('week', now())::date, '07:30');
  INSERT INTO public.duty_roster_weekday_assignments (roster_id, weekday, assignee_id)
  SELECT r.id, w.weekday, pg_temp.uid(w.username)
  FROM public.duty_rosters r,
       (VALUES (1, 'maithioanh'), (2, 'caothitam'), (3, 'tranthibinh'), (4, 'buithihoa'), (5, 'ngothikhanh'), (6, 'luuthiuyen'))
         AS w(weekday, username);

END $$;

-- Tasks in every state: open, done, overdue, a legacy "todo", half-done subtasks, a pending
-- extension, acknowledgements, comments with likes and replies, and each kind of attachment.
DO $$
DECLARE
  an uuid := pg_temp.uid('quantri');
  binh uuid := pg_temp.uid('tranthibinh');
  cuong uuid := pg_temp.uid('lequangcuong');
  em uuid := pg_temp.uid('hoangvanem');
  giang uuid := pg_temp.uid('dangvangiang');
  phuc uuid := pg_temp.uid('tovanphuc');
  t_open uuid; t_done uuid; t_late uuid; t_todo uuid; t_subs uuid; t_ext uuid; c1 uuid;
BEGIN
  INSERT INTO public.tasks (title, description, status, priority, created_by, assigned_by, assigned_by_ids, assigned_to,
                            assigned_to_ids, due_date, completed_at, created_at)
  VALUES ('Rà soát hợp đồng khách hàng', 'Kiểm tra điều khoản thanh toán của 5 hợp đồng mới.', 'in_progress', 'high',
          an, an, ARRAY[an::text], binh, ARRAY[binh::text, em::text], now() + interval '3 days', NULL, now() - interval '2 days')
  RETURNING id INTO t_open;
  INSERT INTO public.tasks (title, status, priority, created_by, assigned_by, assigned_by_ids, assigned_to, assigned_to_ids,
                            due_date, completed_at, created_at)
  VALUES ('Quyết toán chi phí quý', 'done', 'medium', an, an, ARRAY[an::text], binh, ARRAY[binh::text],
          now() - interval '3 days', now() - interval '4 days', now() - interval '12 days')
  RETURNING id INTO t_done;
  INSERT INTO public.tasks (title, priority, created_by, assigned_by, assigned_by_ids, assigned_to, assigned_to_ids,
                            due_date, created_at)
  VALUES ('Sửa lỗi đăng nhập trên máy khách', 'high', cuong, cuong, ARRAY[cuong::text], giang, ARRAY[giang::text],
          now() - interval '1 day', now() - interval '6 days')
  RETURNING id INTO t_late;
  INSERT INTO public.tasks (title, status, priority, created_by, assigned_by, assigned_to, created_at)
  VALUES ('Sắp xếp lại kho lưu trữ', 'todo', 'low', an, an, phuc, now() - interval '20 days')
  RETURNING id INTO t_todo;
  INSERT INTO public.tasks (title, description, priority, created_by, assigned_by, assigned_by_ids, assigned_to,
                            assigned_to_ids, due_date)
  VALUES ('Triển khai phiên bản 2.0', E'Các bước triển khai cho khách hàng.\n\n![](https://example.invalid/so-do.png)',
          'high', cuong, cuong, ARRAY[cuong::text, an::text], phuc, ARRAY[phuc::text, giang::text], now() + interval '6 days')
  RETURNING id INTO t_subs;
  INSERT INTO public.task_checklist (task_id, title, status, done, sort_order, assignee_id, created_by, due_date) VALUES
    (t_subs, 'Sao lưu cơ sở dữ liệu', 'done', true, 0, phuc, cuong, now() + interval '1 day'),
    (t_subs, 'Cập nhật máy chủ', 'done', true, 1, giang, cuong, now() + interval '2 days'),
    (t_subs, 'Kiểm thử sau triển khai', 'in_progress', false, 2, giang, cuong, now() + interval '4 days'),
    (t_subs, 'Gửi thông báo khách hàng', 'in_progress', false, 3, NULL, cuong, NULL);
  INSERT INTO public.tasks (title, priority, created_by, assigned_by, assigned_by_ids, assigned_to, assigned_to_ids,
                            due_date, pending_action)
  VALUES ('Chuẩn bị báo cáo thị trường', 'medium', an, an, ARRAY[an::text], em, ARRAY[em::text],
          now() + interval '1 day',
          jsonb_build_object('type', 'extend', 'requested_by', em::text, 'requester_name', 'Hoàng Văn Em',
                             'requested_at', private.iso_utc(now() - interval '3 hours'),
                             'extend_new_due', private.iso_utc(now() + interval '3 days'), 'extend_hours', 48,
                             'extend_days', 2, 'reason', 'Chờ số liệu từ đối tác'))
  RETURNING id INTO t_ext;
  INSERT INTO public.task_deadline_acks (task_id, user_id, due_date, phase, status)
  SELECT t_open, binh, due_date, 'near', 'confirmed' FROM public.tasks WHERE id = t_open
  UNION ALL SELECT t_open, em, due_date, 'near', 'done_reported' FROM public.tasks WHERE id = t_open;

  INSERT INTO public.task_comments (task_id, user_id, content, created_at, likes)
  VALUES (t_open, binh, 'Em đã xem xong 3 hợp đồng, còn 2 cái chiều nay ạ.', now() - interval '5 hours', ARRAY[an::text])
  RETURNING id INTO c1;
  INSERT INTO public.task_comments (task_id, user_id, content, created_at, parent_id) VALUES
    (t_open, an, 'Tốt, nhớ ghi chú điều khoản phạt chậm thanh toán.', now() - interval '4 hours', c1),
    (t_late, cuong, 'Lỗi này khách báo lại lần hai rồi, ưu tiên giúp anh.', now() - interval '20 hours', NULL),
    (t_subs, giang, '', now() - interval '1 hour', NULL);
  UPDATE public.task_comments SET image_url =
    '[{"url":"https://example.invalid/anh-chup.png","type":"image","name":"anh-chup.png","mime":"image/png","size":"20480"}]'
  WHERE task_id = t_subs AND content = '';
  INSERT INTO public.task_attachments (task_id, user_id, file_name, file_size, mime_type, url) VALUES
    (t_open, an, 'hop-dong-mau.pdf', 245760, 'application/pdf', 'https://example.invalid/hop-dong-mau.pdf'),
    (t_open, an, 'so-do.png', 51200, 'image/png', 'https://example.invalid/so-do.png'),
    (t_subs, cuong, 'huong-dan.html', 4096, 'text/html', 'https://example.invalid/huong-dan.html'),
    (t_subs, cuong, 'Tài liệu nội bộ', 0, 'text/uri-list', 'https://example.invalid/wiki'),
    (t_late, giang, 'ghi-man-hinh.mp4', 1048576, 'video/mp4', 'https://example.invalid/ghi-man-hinh.mp4');
  INSERT INTO public.task_activity_log (task_id, user_id, action, detail, metadata) VALUES
    (t_done, an, 'status_change', 'Đang làm → Đã xong', '{"from":"in_progress","to":"done"}'),
    (t_subs, phuc, 'subtask_status_change', 'Sao lưu cơ sở dữ liệu: Đang làm → Đã xong',
     jsonb_build_object('title', 'Sao lưu cơ sở dữ liệu', 'from', 'in_progress', 'to', 'done', 'assignee_id', phuc::text));
END $$;

-- ---- task detail ----
-- "Triển khai phiên bản 2.0" (owned by Lê Quang Cường and quantri) shows every piece of the task
-- detail screen: nine subtasks in mixed states, attachments of every kind, comments with replies,
-- mentions, files, likes, a system comment and an edit history, and a page of activity.
DO $$
DECLARE
  an uuid := pg_temp.uid('quantri');
  cuong uuid := pg_temp.uid('lequangcuong');
  giang uuid := pg_temp.uid('dangvangiang');
  phuc uuid := pg_temp.uid('tovanphuc');
  t uuid; c_root uuid; c_edit uuid;
BEGIN
  SELECT id INTO t FROM public.tasks WHERE title = 'Triển khai phiên bản 2.0';
  INSERT INTO public.task_checklist (task_id, title, description, status, done, sort_order, assignee_id, created_by, due_date)
  VALUES
    (t, 'Chuẩn bị kịch bản quay lui', 'Nếu lỗi: khôi phục bản sao lưu trong 15 phút.', 'in_progress', false, 4, phuc, an,
     now() - interval '1 day'),
    (t, 'Đào tạo bộ phận hỗ trợ', NULL, 'in_progress', false, 5, NULL, an, now() + interval '5 days'),
    (t, 'Cập nhật tài liệu hướng dẫn', NULL, 'done', true, 6, giang, cuong, NULL),
    (t, 'Theo dõi nhật ký lỗi 24 giờ', NULL, 'in_progress', false, 7, phuc, cuong, now() + interval '7 days'),
    (t, 'Họp tổng kết triển khai', 'Mời đại diện khách hàng.', 'in_progress', false, 8, an, an, NULL);

  INSERT INTO public.task_attachments (task_id, user_id, file_name, file_size, mime_type, url) VALUES
    (t, an, 'so-do-he-thong.png', 81920, 'image/png', 'https://example.invalid/so-do-he-thong.png'),
    (t, phuc, 'ban-ghi-kiem-thu.mp4', 3145728, 'video/mp4', 'https://example.invalid/ban-ghi-kiem-thu.mp4'),
    (t, an, 'ke-hoach-trien-khai.xlsx', 40960,
     'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'https://example.invalid/ke-hoach.xlsx');

  INSERT INTO public.task_comments (task_id, user_id, content, created_at, likes)
  VALUES (t, cuong, E'Lịch triển khai tối thứ Sáu, @Tô Văn Phúc\u200B chuẩn bị sao lưu giúp anh.', now() - interval '2 days',
          ARRAY[an::text, phuc::text])
  RETURNING id INTO c_root;
  INSERT INTO public.task_comments (task_id, user_id, content, created_at, parent_id, likes) VALUES
    (t, phuc, 'Dạ em sao lưu xong rồi ạ, bản sao ở ổ lưu trữ số 2.', now() - interval '47 hours', c_root, ARRAY[cuong::text]),
    (t, an, E'@Lê Quang Cường\u200B @Đặng Văn Giang\u200B nhớ kiểm thử cả ứng dụng di động nhé.', now() - interval '30 hours',
     c_root, '{}'),
    (t, cuong, '[Hệ thống] Nhiệm vụ chuyển sang Đang làm', now() - interval '29 hours', NULL, '{}');
  INSERT INTO public.task_comments (task_id, user_id, content, created_at, edited, edited_at, image_url)
  VALUES (t, giang, 'Kết quả kiểm thử lần 1: đạt 46/48 ca, còn 2 lỗi giao diện.', now() - interval '20 hours', true,
          now() - interval '19 hours',
          '[{"url":"https://example.invalid/ket-qua.pdf","type":"file","name":"ket-qua-kiem-thu.pdf","mime":"application/pdf","size":"153600"},'
          '{"url":"https://example.invalid/loi-1.png","type":"image","name":"loi-1.png","mime":"image/png","size":"30720"}]')
  RETURNING id INTO c_edit;
  INSERT INTO public.task_comment_edit_history (comment_id, old_content, edited_at) VALUES
    (c_edit, 'Kết quả kiểm thử lần 1: đạt 45/48 ca.', now() - interval '19 hours');

  INSERT INTO public.task_activity_log (task_id, user_id, action, detail, metadata, created_at) VALUES
    (t, cuong, 'subtask_added', 'Chuẩn bị kịch bản quay lui', '{}', now() - interval '3 days'),
    (t, an, 'assignee_change', 'Thêm: Đặng Văn Giang', '{}', now() - interval '3 days'),
    (t, an, 'owner_change', 'Thêm: Nguyễn Văn An', '{}', now() - interval '60 hours'),
    (t, cuong, 'task_edited', 'Đổi hạn chót: 17:00 10/01 → 17:00 12/01', '{}', now() - interval '50 hours'),
    (t, giang, 'subtask_claimed', 'Cập nhật tài liệu hướng dẫn', '{}', now() - interval '40 hours'),
    (t, giang, 'subtask_status_change', 'Cập nhật tài liệu hướng dẫn: Đang làm → Đã xong', '{}', now() - interval '21 hours');
END $$;
-- ---- end task detail ----

-- Calendar of the administrator: series with and without an end, a skipped meeting, the 31st of
-- every month, a yearly date, a three-day trip, a cancelled event and two meetings that overlap.
-- Series step and all-day reminders fall due in the organisation's zone.
INSERT INTO private.org_settings (key, value) VALUES ('time_zone', 'Asia/Ho_Chi_Minh')
ON CONFLICT (key) DO UPDATE SET value = EXCLUDED.value;

DO $$
DECLARE
  admin uuid := pg_temp.uid('quantri');
  today timestamp := date_trunc('day', now() AT TIME ZONE 'Asia/Ho_Chi_Minh');
  board text[] := ARRAY[pg_temp.uid('lamvanson')::text, pg_temp.uid('kieuthithao')::text];
  tech text[] := ARRAY[pg_temp.uid('lequangcuong')::text, pg_temp.uid('dangvangiang')::text, pg_temp.uid('tovanphuc')::text];
BEGIN
  INSERT INTO public.calendar_events (title, description, location, start_at, end_at, all_day, created_by, member_ids,
                                      repeat_freq, repeat_interval, repeat_until, status, category)
  VALUES
    ('Họp giao ban nhanh', 'Mỗi người 2 phút: hôm qua, hôm nay, vướng mắc', 'Phòng họp tầng 5',
     (today - interval '14 days' + time '08:30') AT TIME ZONE 'Asia/Ho_Chi_Minh',
     (today - interval '14 days' + time '08:45') AT TIME ZONE 'Asia/Ho_Chi_Minh', false, admin, tech,
     'daily', 1, (today + interval '21 days' + time '08:30') AT TIME ZONE 'Asia/Ho_Chi_Minh', 'active', 'meeting'),
    ('Chốt sổ cuối tháng', 'Khoá sổ kế toán và đối chiếu công nợ', NULL,
     timestamptz '2026-01-31 16:00:00+07', timestamptz '2026-01-31 17:00:00+07', false, admin,
     ARRAY[pg_temp.uid('tranthibinh')::text, pg_temp.uid('buithihoa')::text], 'monthly', 1, NULL, 'active', 'internal_event'),
    ('Kỷ niệm ngày thành lập công ty', NULL, 'Hội trường', timestamptz '2019-04-12 00:00:00+07',
     timestamptz '2019-04-13 00:00:00+07', true, admin, '{}', 'yearly', 1, NULL, 'active', 'internal_event'),
    ('Công tác Đà Nẵng', 'Gặp đối tác và khảo sát mặt bằng', 'Đà Nẵng',
     (today + interval '10 days') AT TIME ZONE 'Asia/Ho_Chi_Minh', (today + interval '13 days') AT TIME ZONE 'Asia/Ho_Chi_Minh',
     true, admin, ARRAY[pg_temp.uid('hoangvanem')::text], 'none', 1, NULL, 'active', 'business_trip'),
    ('Tiệc tất niên (dời lịch)', NULL, 'Nhà hàng Sen', (today + interval '5 days' + time '18:00') AT TIME ZONE 'Asia/Ho_Chi_Minh',
     (today + interval '5 days' + time '21:00') AT TIME ZONE 'Asia/Ho_Chi_Minh', false, admin, board, 'none', 1, NULL,
     'cancelled', 'internal_event'),
    ('Duyệt ngân sách quý', NULL, 'Phòng họp tầng 5', (today + interval '1 day' + time '14:00') AT TIME ZONE 'Asia/Ho_Chi_Minh',
     (today + interval '1 day' + time '15:00') AT TIME ZONE 'Asia/Ho_Chi_Minh', false, admin, board, 'none', 1, NULL,
     'active', 'meeting'),
    ('Phỏng vấn ứng viên kỹ thuật', NULL, 'Phòng họp nhỏ',
     (today + interval '1 day' + time '14:30') AT TIME ZONE 'Asia/Ho_Chi_Minh',
     (today + interval '1 day' + time '15:30') AT TIME ZONE 'Asia/Ho_Chi_Minh', false, admin,
     ARRAY[pg_temp.uid('lequangcuong')::text, pg_temp.uid('phamthidung')::text], 'none', 1, NULL, 'active', 'meeting');

  -- The weekly meeting does not take place in its second week.
  INSERT INTO public.calendar_event_exceptions (event_id, occurrence_start, kind)
  SELECT id, start_at + interval '7 days', 'skip' FROM public.calendar_events
  WHERE title = 'Giao ban đầu tuần' AND created_by = admin;
END $$;

-- ==== Chat rooms: weeks of history in "Cả công ty" (begin) ====================================
-- Several hundred messages, so the room pages back for weeks: replies, reactions, links, an edit,
-- a second pinned message and a poll whose votes were announced.
DO $$
DECLARE
  g uuid := (SELECT id FROM public.groups WHERE name = 'Cả công ty' ORDER BY created_at LIMIT 1);
  people uuid[];
  lines text[] := ARRAY[
    'Chào buổi sáng cả nhà ☀️',
    'Mọi người nhớ chấm công trước 8h15 nhé.',
    'Tài liệu họp giao ban em để ở https://docs.teamlume.local/giao-ban ạ.',
    'Ai còn thiếu phiếu đánh giá quý thì gửi phòng Nhân sự giúp em.',
    'Máy in tầng 4 đã sửa xong rồi ạ.',
    'Cảm ơn mọi người đã hỗ trợ sự kiện hôm qua 🙏',
    'Lịch nghỉ lễ năm nay xem tại https://teamlume.local/lich-nghi nhé.',
    'Chiều nay có bánh sinh nhật ở pantry, mời cả nhà 🎂',
    'Phòng họp lớn đang được đặt cả ngày thứ Tư.',
    'Nhắc lại: không để đồ ăn qua đêm trong tủ lạnh chung.',
    'Đã cập nhật chính sách công tác phí mới.',
    'Tuần sau có buổi đào tạo kỹ năng thuyết trình, ai muốn tham gia thì đăng ký nhé.',
    'Mạng wifi khách đổi mật khẩu rồi, hỏi Hành chính để lấy nhé.',
    'Hôm nay em làm việc từ xa, có việc gấp cứ gọi em ạ.',
    'Chúc mừng sinh nhật chị Hoa 🎉',
    'Báo cáo tháng đã gửi qua email cho các trưởng phòng.',
    'Bãi xe tầng hầm sẽ bảo trì sáng thứ Bảy.',
    'Có ai mượn sạc laptop của em không ạ?',
    'Quy trình xin nghỉ phép mới áp dụng từ đầu tháng.',
    'Tuyệt vời, cảm ơn anh!'];
  n int;
  i int;
  m uuid;
  prev uuid;
  t timestamptz;
  poll_msg uuid;
  poll uuid;
BEGIN
  IF g IS NULL THEN RETURN; END IF;
  people := ARRAY(SELECT gm.user_id FROM public.group_members gm JOIN public.profiles p ON p.id = gm.user_id
                  WHERE gm.group_id = g AND p.role <> 'bot' ORDER BY p.username);
  n := array_length(people, 1);
  IF n IS NULL THEN RETURN; END IF;
  FOR i IN 1..420 LOOP
    -- Working hours of the last four weeks, oldest first, a few seconds and microseconds apart.
    t := date_trunc('day', now()) - interval '27 days' + ((i - 1) / 16) * interval '1 day'
         + interval '8 hours' + ((i - 1) % 16) * interval '35 minutes' + (i % 7) * interval '13.000217 seconds';
    INSERT INTO public.messages (group_id, sender_id, content, reply_to, created_at)
    VALUES (g, people[1 + (i * 7) % n], lines[1 + (i * 3) % array_length(lines, 1)],
            CASE WHEN i % 9 = 0 THEN prev END, t)
    RETURNING id INTO m;
    IF i % 11 = 0 THEN
      INSERT INTO public.message_reactions (message_id, user_id, emoji)
      VALUES (m, people[1 + (i + 1) % n], 'thumbs_up'), (m, people[1 + (i + 5) % n], 'heart');
    END IF;
    IF i % 37 = 0 THEN
      INSERT INTO public.message_reactions (message_id, user_id, emoji) VALUES (m, people[1 + (i + 2) % n], 'laugh');
    END IF;
    IF i = 200 THEN
      INSERT INTO public.message_edit_history (message_id, old_content, edited_at)
      SELECT m, content, t + interval '3 minutes' FROM public.messages WHERE id = m;
      UPDATE public.messages SET content = content || ' (đã bổ sung)', edited = true, edited_at = t + interval '3 minutes'
      WHERE id = m;
    END IF;
    IF i = 300 THEN
      UPDATE public.messages SET pinned = true, content = 'Danh bạ nội bộ: https://teamlume.local/danh-ba'
      WHERE id = m;
    END IF;
    prev := m;
  END LOOP;

  INSERT INTO public.messages (group_id, sender_id, content, content_type, created_at)
  VALUES (g, people[1], 'Địa điểm du lịch hè năm nay?', 'poll', date_trunc('day', now()) - interval '6 days' + interval '9 hours')
  RETURNING id INTO poll_msg;
  INSERT INTO public.polls (message_id, question, options, multiple_choice, created_by)
  VALUES (poll_msg, 'Địa điểm du lịch hè năm nay?', '[{"text":"Đà Nẵng"},{"text":"Nha Trang"},{"text":"Phú Quốc"}]',
          false, people[1])
  RETURNING id INTO poll;
  FOR i IN 2..6 LOOP
    INSERT INTO public.poll_votes (poll_id, user_id, option_index) VALUES (poll, people[i], i % 3);
    INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata, created_at)
    SELECT g, people[i], p.display_name || ' đã bình chọn "' || (ARRAY['Đà Nẵng', 'Nha Trang', 'Phú Quốc'])[1 + i % 3] || '"',
           'system', jsonb_build_object('poll_message_id', poll_msg),
           date_trunc('day', now()) - interval '6 days' + interval '9 hours' + i * interval '17 minutes'
    FROM public.profiles p WHERE p.id = people[i];
  END LOOP;
END $$;
-- ==== Chat rooms (end) =========================================================================

-- ---- Chat list and gallery (begin) ----
-- The administrator's own chat settings (one pinned, one muted, one tagged group), unread rooms,
-- and a gallery in "Phòng Kỹ thuật": two images, a PDF and links. Object URLs hold
-- "{{object_base}}" until backend/start, which copies backend/demo/files into the object store,
-- knows the store's address.
DO $$
DECLARE
  admin uuid := pg_temp.uid('quantri');
  g_tech uuid := (SELECT id FROM public.groups WHERE name = 'Phòng Kỹ thuật');
  g_board uuid := (SELECT id FROM public.groups WHERE name = 'Ban Giám Đốc');
  g_news uuid := (SELECT id FROM public.groups WHERE name = 'Thông báo chung');
  g_sales uuid := (SELECT id FROM public.groups WHERE name = 'Phòng Kinh doanh');
BEGIN
  INSERT INTO public.group_members (group_id, user_id, role, last_read_at)
  VALUES (g_tech, admin, 'member', now() - interval '1 day') ON CONFLICT DO NOTHING;
  UPDATE public.group_members SET pinned = true, pinned_at = now() - interval '2 days'
  WHERE user_id = admin AND group_id = g_board;
  UPDATE public.group_members SET muted = true WHERE user_id = admin AND group_id = g_news;
  UPDATE public.group_members
  SET tag_id = (SELECT id FROM public.chat_tags WHERE user_id = admin AND name = 'Quan trọng')
  WHERE user_id = admin AND group_id = g_sales;

  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata, created_at) VALUES
    (g_tech, pg_temp.uid('lequangcuong'), 'so-do-he-thong.png', 'image',
     '{"file_name":"so-do-he-thong.png","file_size":929,"mime_type":"image/png","url":"{{object_base}}/demo/so-do-he-thong.png","width":320,"height":200}',
     now() - interval '5 hours'),
    (g_tech, pg_temp.uid('dangvangiang'), 'man-hinh-dang-nhap.png', 'image',
     '{"file_name":"man-hinh-dang-nhap.png","file_size":1146,"mime_type":"image/png","url":"{{object_base}}/demo/man-hinh-dang-nhap.png","width":240,"height":320}',
     now() - interval '4 hours'),
    (g_tech, pg_temp.uid('tovanphuc'), 'huong-dan-trien-khai.pdf', 'file',
     '{"file_name":"huong-dan-trien-khai.pdf","file_size":606,"mime_type":"application/pdf","url":"{{object_base}}/demo/huong-dan-trien-khai.pdf"}',
     now() - interval '3 hours'),
    (g_tech, pg_temp.uid('duongvanlam'),
     'Tài liệu tham khảo: https://doc.qt.io/qt-6/ và https://www.postgresql.org/docs/16/index.html.', 'text', '{}',
     now() - interval '150 minutes');
  INSERT INTO public.messages (group_id, sender_id, content, created_at) VALUES
    (g_board, pg_temp.uid('lamvanson'), 'Anh An xem giúp kế hoạch quý tới trước thứ Năm nhé.', now() - interval '90 minutes');
END $$;
-- ---- Chat list and gallery (end) ----

-- ---- Message bubbles (begin) ----
-- One message of each look in "Phòng Kỹ thuật": formatted HTML, a quoted reply, a forwarded copy,
-- a sticker, an urgent buzz, a set of seven pictures with reactions (one of them an emoji that is
-- not one of the six keys) and a short video. hop-giao-ban.mp4 is ffmpeg's own test pattern,
-- made for this folder.
DO $$
DECLARE
  g_tech uuid := (SELECT id FROM public.groups WHERE name = 'Phòng Kỹ thuật');
  asked uuid;
  grid uuid;
  pictures jsonb := '[]'::jsonb;
BEGIN
  FOR i IN 0..6 LOOP
    pictures := pictures || jsonb_build_array(CASE WHEN i % 2 = 0
      THEN '{"file_name":"so-do-he-thong.png","file_size":929,"mime_type":"image/png","url":"{{object_base}}/demo/so-do-he-thong.png","width":320,"height":200}'::jsonb
      ELSE '{"file_name":"man-hinh-dang-nhap.png","file_size":1146,"mime_type":"image/png","url":"{{object_base}}/demo/man-hinh-dang-nhap.png","width":240,"height":320}'::jsonb
    END);
  END LOOP;
  INSERT INTO public.messages (group_id, sender_id, content, content_type, created_at) VALUES
    (g_tech, pg_temp.uid('tovanphuc'),
     '<p><b>Lưu ý khi triển khai</b>: <i>sao lưu trước</i>, rồi <span style="font-size:20px">kiểm tra kỹ</span> nhật ký.</p>',
     'html', now() - interval '140 minutes');
  INSERT INTO public.messages (group_id, sender_id, content, created_at)
  VALUES (g_tech, pg_temp.uid('dangvangiang'), 'Bản dựng mới đã lên máy chủ thử nghiệm chưa anh?', now() - interval '135 minutes')
  RETURNING id INTO asked;
  INSERT INTO public.messages (group_id, sender_id, content, reply_to, created_at)
  VALUES (g_tech, pg_temp.uid('lequangcuong'), 'Lên rồi em, kiểm tra giúp anh nhé.', asked, now() - interval '130 minutes');
  INSERT INTO public.messages (group_id, sender_id, content, metadata, created_at) VALUES
    (g_tech, pg_temp.uid('duongvanlam'), 'Lịch bảo trì hệ thống: 22h thứ Bảy.', '{"forwarded":true}', now() - interval '125 minutes'),
    (g_tech, pg_temp.uid('dangvangiang'), '👌 Đã hiểu', '{"kind":"sticker","sticker":"got_it"}', now() - interval '120 minutes'),
    (g_tech, pg_temp.uid('lequangcuong'), '🔔 Thông báo khẩn cấp', '{"kind":"buzz"}', now() - interval '115 minutes');
  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata, created_at)
  VALUES (g_tech, pg_temp.uid('tovanphuc'), '', 'image', jsonb_build_object('files', pictures), now() - interval '110 minutes')
  RETURNING id INTO grid;
  INSERT INTO public.message_reactions (message_id, user_id, emoji) VALUES
    (grid, pg_temp.uid('lequangcuong'), 'thumbs_up'), (grid, pg_temp.uid('dangvangiang'), 'heart'),
    (grid, pg_temp.uid('duongvanlam'), '🔥');
  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata, created_at) VALUES
    (g_tech, pg_temp.uid('duongvanlam'), 'hop-giao-ban.mp4', 'video',
     '{"file_name":"hop-giao-ban.mp4","file_size":4958,"mime_type":"video/mp4","url":"{{object_base}}/demo/hop-giao-ban.mp4"}',
     now() - interval '105 minutes');
END $$;
-- ---- Message bubbles (end) ----

-- ---- Media window (begin) ----
-- Two older pictures in "Phòng Kỹ thuật", so the media window's rail shows several days.
-- Both are generated by ffmpeg's own filters for this folder.
DO $$
DECLARE
  g_tech uuid := (SELECT id FROM public.groups WHERE name = 'Phòng Kỹ thuật');
BEGIN
  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata, created_at) VALUES
    (g_tech, pg_temp.uid('dangvangiang'), 'buoi-ra-mat.jpg', 'image',
     '{"file_name":"buoi-ra-mat.jpg","file_size":4980,"mime_type":"image/jpeg","url":"{{object_base}}/demo/buoi-ra-mat.jpg","width":640,"height":400}',
     now() - interval '3 days'),
    (g_tech, pg_temp.uid('lequangcuong'), 'bieu-do-quy.jpg', 'image',
     '{"file_name":"bieu-do-quy.jpg","file_size":45268,"mime_type":"image/jpeg","url":"{{object_base}}/demo/bieu-do-quy.jpg","width":480,"height":480}',
     now() - interval '1 day');
END $$;
-- ---- Media window (end) ----

-- ---- Files, voice clips, bot posts and polls (begin) ----
-- In "Phòng Kỹ thuật": a PDF, a zipped folder with "folder_files" and a voice clip with
-- "duration_ms" (files in backend/demo/files), a multiple-choice anonymous poll with a closing time
-- and a single-choice poll open to added options. In "Thông báo công việc": bot posts with styled
-- HTML (a style element, a background image), a grid of six pictures, a video, reactions and comments.
DO $$
DECLARE
  g_tech uuid := (SELECT id FROM public.groups WHERE name = 'Phòng Kỹ thuật');
  g_bot uuid := (SELECT id FROM public.groups WHERE name = 'Thông báo công việc');
  bot uuid := pg_temp.uid('thongbao');
  admin uuid := pg_temp.uid('quantri');
  cuong uuid := pg_temp.uid('lequangcuong');
  giang uuid := pg_temp.uid('dangvangiang');
  lam uuid := pg_temp.uid('duongvanlam');
  m uuid;
  p uuid;
  post uuid;
  pictures jsonb := '[]'::jsonb;
BEGIN
  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata, created_at) VALUES
    (g_tech, lam, 'huong-dan-trien-khai.pdf', 'file',
     '{"file_name":"huong-dan-trien-khai.pdf","file_size":606,"mime_type":"application/pdf","url":"{{object_base}}/demo/huong-dan-trien-khai.pdf"}',
     now() - interval '100 minutes'),
    (g_tech, cuong, 'tai-lieu-du-an.zip', 'file',
     '{"file_name":"tai-lieu-du-an.zip","file_size":531,"mime_type":"application/zip","url":"{{object_base}}/demo/tai-lieu-du-an.zip","is_folder":true,"folder_files":3}',
     now() - interval '95 minutes'),
    (g_tech, giang, 'Tin nhắn thoại', 'audio',
     '{"file_name":"ghi-am-hop.m4a","file_size":26030,"mime_type":"audio/mp4","url":"{{object_base}}/demo/ghi-am-hop.m4a","duration_ms":4000}',
     now() - interval '90 minutes');

  INSERT INTO public.messages (group_id, sender_id, content, content_type, created_at)
  VALUES (g_tech, cuong, 'Những ngày nào phù hợp để bảo trì?', 'poll', now() - interval '85 minutes') RETURNING id INTO m;
  INSERT INTO public.polls (message_id, question, options, multiple_choice, anonymous, allow_add_options, created_by, expires_at)
  VALUES (m, 'Những ngày nào phù hợp để bảo trì?', '[{"text":"Thứ Sáu"},{"text":"Thứ Bảy"},{"text":"Chủ Nhật"}]',
          true, true, false, cuong, date_trunc('day', now()) + interval '3 days' + interval '10 hours')
  RETURNING id INTO p;
  INSERT INTO public.poll_votes (poll_id, user_id, option_index) VALUES
    (p, giang, 1), (p, giang, 2), (p, lam, 1), (p, admin, 2);

  INSERT INTO public.messages (group_id, sender_id, content, content_type, created_at)
  VALUES (g_tech, admin, 'Dùng công cụ nào cho sprint tới?', 'poll', now() - interval '80 minutes') RETURNING id INTO m;
  INSERT INTO public.polls (message_id, question, options, multiple_choice, anonymous, allow_add_options, created_by)
  VALUES (m, 'Dùng công cụ nào cho sprint tới?', '[{"text":"Bảng Kanban"},{"text":"Danh sách việc"}]',
          false, false, true, admin)
  RETURNING id INTO p;
  INSERT INTO public.poll_votes (poll_id, user_id, option_index) VALUES (p, cuong, 0), (p, giang, 0), (p, lam, 1);

  -- Bot posts.
  INSERT INTO public.messages (group_id, sender_id, content, content_type, created_at)
  VALUES (g_bot, bot,
    '<style>.the{background:linear-gradient(#0e9f5d,#0a6)} p{color:red}</style>'
    || '<div class="the" style="background-image:url(https://example.invalid/nen.png);height:200px;padding:8px">'
    || '<h3>Nhắc việc tuần này</h3><p style="color:#0E9F5D;background:linear-gradient(red,blue);font-weight:600">3 công việc sắp đến hạn</p>'
    || '<ul><li>Báo cáo quý — <b>thứ Năm</b></li><li>Duyệt hợp đồng mẫu</li><li>Kiểm tra <a href="https://teamlume.local/viec">danh sách việc</a></li></ul></div>',
    'html', now() - interval '70 minutes')
  RETURNING id INTO post;
  INSERT INTO public.message_reactions (message_id, user_id, emoji) VALUES
    (post, cuong, 'thumbs_up'), (post, giang, 'thumbs_up'), (post, lam, 'heart');
  INSERT INTO public.messages (group_id, sender_id, content, reply_to, created_at) VALUES
    (g_bot, cuong, 'Báo cáo quý em nộp chiều thứ Tư nhé.', post, now() - interval '65 minutes'),
    (g_bot, giang, 'Hợp đồng mẫu đã duyệt xong.', post, now() - interval '60 minutes'),
    (g_bot, lam, 'Danh sách việc đã cập nhật.', post, now() - interval '55 minutes'),
    (g_bot, admin, 'Cảm ơn cả nhóm!', post, now() - interval '50 minutes');

  FOR i IN 0..5 LOOP
    pictures := pictures || jsonb_build_array(CASE WHEN i % 2 = 0
      THEN '{"file_name":"so-do-he-thong.png","file_size":929,"mime_type":"image/png","url":"{{object_base}}/demo/so-do-he-thong.png","width":320,"height":200}'::jsonb
      ELSE '{"file_name":"man-hinh-dang-nhap.png","file_size":1146,"mime_type":"image/png","url":"{{object_base}}/demo/man-hinh-dang-nhap.png","width":240,"height":320}'::jsonb
    END);
  END LOOP;
  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata, created_at)
  VALUES (g_bot, bot, '', 'image', jsonb_build_object('files', pictures), now() - interval '45 minutes')
  RETURNING id INTO post;
  INSERT INTO public.message_reactions (message_id, user_id, emoji) VALUES (post, admin, 'heart');
  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata, created_at) VALUES
    (g_bot, bot, 'hop-giao-ban.mp4', 'video',
     '{"file_name":"hop-giao-ban.mp4","file_size":4958,"mime_type":"video/mp4","url":"{{object_base}}/demo/hop-giao-ban.mp4"}',
     now() - interval '40 minutes');
END $$;
-- ---- Files, voice clips, bot posts and polls (end) ----

-- ---- Chat sheets (begin) ----
-- "Phòng Kỹ thuật" for the pinned-messages dialog, the reaction list and the seen-by sheet: pinned
-- messages of several kinds (text, picture, poll, HTML), one message with all six reactions and
-- an emoji that is not a key, and members whose last reads range from minutes to months ago (one
-- never read).
DO $$
DECLARE
  g_tech uuid := (SELECT id FROM public.groups WHERE name = 'Phòng Kỹ thuật');
  poll_id uuid;
  reacted uuid;
BEGIN
  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata, pinned, created_at) VALUES
    (g_tech, pg_temp.uid('lequangcuong'), 'Quy trình phát hành: tạo nhánh, chạy kiểm thử, rồi mới gộp.', 'text', '{}',
     true, now() - interval '3 days'),
    (g_tech, pg_temp.uid('dangvangiang'), 'so-do-he-thong.png', 'image',
     '{"file_name":"so-do-he-thong.png","file_size":929,"mime_type":"image/png","url":"{{object_base}}/demo/so-do-he-thong.png","width":320,"height":200}',
     true, now() - interval '2 days'),
    (g_tech, pg_temp.uid('tovanphuc'), '<p><b>Quy định</b> trực hệ thống <i>cuối tuần</i>.</p>', 'html', '{}',
     true, now() - interval '26 hours');
  INSERT INTO public.messages (group_id, sender_id, content, content_type, pinned, created_at)
  VALUES (g_tech, pg_temp.uid('lequangcuong'), 'Chọn ngày bảo trì tháng này?', 'poll', true, now() - interval '20 hours')
  RETURNING id INTO poll_id;
  INSERT INTO public.polls (message_id, question, options, created_by)
  VALUES (poll_id, 'Chọn ngày bảo trì tháng này?', '[{"text":"Thứ Bảy"},{"text":"Chủ Nhật"}]',
          pg_temp.uid('lequangcuong'));

  INSERT INTO public.messages (group_id, sender_id, content, created_at)
  VALUES (g_tech, pg_temp.uid('duongvanlam'), 'Máy chủ mới chạy ổn định sau một tuần rồi cả nhà ơi!', now() - interval '100 minutes')
  RETURNING id INTO reacted;
  INSERT INTO public.message_reactions (message_id, user_id, emoji) VALUES
    (reacted, pg_temp.uid('quantri'), 'thumbs_up'), (reacted, pg_temp.uid('lequangcuong'), 'heart'),
    (reacted, pg_temp.uid('dangvangiang'), 'laugh'), (reacted, pg_temp.uid('tovanphuc'), 'wow'),
    (reacted, pg_temp.uid('duongvanlam'), '🎉');
  INSERT INTO public.message_reactions (message_id, user_id, emoji)
  SELECT reacted, m.user_id, (ARRAY['sad', 'angry'])[row_number() OVER (ORDER BY m.user_id)]
  FROM public.group_members m
  WHERE m.group_id = g_tech
    AND m.user_id NOT IN (pg_temp.uid('quantri'), pg_temp.uid('lequangcuong'), pg_temp.uid('dangvangiang'),
                          pg_temp.uid('tovanphuc'), pg_temp.uid('duongvanlam'))
  ORDER BY m.user_id
  LIMIT 2;

  -- Read times: minutes, hours, days and months ago, in member order; the last never read.
  UPDATE public.group_members m SET last_read_at = CASE r.n
      WHEN 1 THEN now() - interval '2 minutes'
      WHEN 2 THEN now() - interval '50 minutes'
      WHEN 3 THEN now() - interval '5 hours'
      WHEN 4 THEN now() - interval '3 days'
      WHEN 5 THEN now() - interval '70 days'
      ELSE NULL END
  FROM (SELECT user_id, row_number() OVER (ORDER BY user_id) AS n
        FROM public.group_members WHERE group_id = g_tech AND user_id <> pg_temp.uid('quantri')) r
  WHERE m.group_id = g_tech AND m.user_id = r.user_id AND r.n <= 6;
END $$;
-- ---- Chat sheets (end) ----

-- ---- Leave requests ----
-- Filed, decided and withdrawn through the procedures themselves, each as its user, so every
-- request has its card: pending ones for quantri to approve (one with a handover person, an
-- hourly late arrival), and quantri's own approved, rejected (with a note), withdrawn and pending.
CREATE FUNCTION pg_temp.as_user(u text) RETURNS void LANGUAGE sql AS $$
  SELECT set_config('request.jwt.claims', json_build_object('sub', pg_temp.uid(u), 'role', 'authenticated')::text, true)
$$;
CREATE FUNCTION pg_temp.at(days int, hm text) RETURNS text LANGUAGE sql AS $$
  SELECT ((current_date + days + hm::time) AT TIME ZONE 'Asia/Ho_Chi_Minh')::text
$$;
DO $$
DECLARE
  res jsonb;
  id_of jsonb := '{}';
  f record;
BEGIN
  FOR f IN SELECT * FROM (VALUES
      ('phuong', 'vuthiphuong', 'annual', 7, '08:00', 8, '17:00', 2.0::real, 'Về quê dự đám cưới em gái', 'quantri', 'dangvangiang'),
      ('binh', 'tranthibinh', 'late', 1, '08:00', 1, '09:30', 0.0::real, 'Đưa con đi khám răng buổi sáng', 'quantri', NULL),
      ('em', 'hoangvanem', 'early_leave', 2, '15:00', 2, '17:00', 0.0::real, 'Gặp khách hàng tại quận 7', 'quantri', NULL),
      ('an_ok', 'quantri', 'annual', 9, '08:00', 10, '17:00', 2.0::real, 'Nghỉ phép cùng gia đình', 'lamvanson', NULL),
      ('an_no', 'quantri', 'sick', 3, '08:00', 3, '17:00', 1.0::real, 'Khám sức khoẻ định kỳ', 'kieuthithao', NULL),
      ('an_back', 'quantri', 'remote', 5, '08:00', 5, '12:00', 0.5::real, 'Chờ thợ sửa điện tại nhà', 'lamvanson', NULL),
      ('an_wait', 'quantri', 'business_trip', 14, '08:00', 16, '17:00', 3.0::real, 'Khảo sát đối tác tại Đà Nẵng', 'lamvanson', NULL))
    AS v(key, who, type, d1, t1, d2, t2, days, reason, approver, handover)
  LOOP
    PERFORM pg_temp.as_user(f.who);
    res := public.create_leave_request(f.type, pg_temp.at(f.d1, f.t1), pg_temp.at(f.d2, f.t2), f.reason,
                                       pg_temp.uid(f.approver)::text, f.days, pg_temp.uid(f.handover)::text, NULL);
    IF res ->> 'code' <> 'ok' THEN RAISE EXCEPTION 'demo leave % refused: %', f.key, res; END IF;
    id_of := id_of || jsonb_build_object(f.key, res ->> 'request_id');
  END LOOP;
  PERFORM pg_temp.as_user('quantri');
  PERFORM public.decide_leave_request(id_of ->> 'em', true, NULL, NULL);
  PERFORM public.cancel_leave_request(id_of ->> 'an_back');
  PERFORM pg_temp.as_user('lamvanson');
  PERFORM public.decide_leave_request(id_of ->> 'an_ok', true, NULL, NULL);
  PERFORM pg_temp.as_user('kieuthithao');
  PERFORM public.decide_leave_request(id_of ->> 'an_no', false, NULL,
                                      'Tuần này phòng đang thiếu người, anh dời sang tuần sau giúp em nhé.');
  PERFORM set_config('request.jwt.claims', '', true);
END $$;
-- ---- Leave requests (end) ----
-- ---- Duty rosters (begin) ----
-- The office roster runs since three weeks ago, with the administrator on Saturdays: a log for
-- every past duty day in every status (one missed day excused), an accepted swap last week, a
-- cancelled day next week, a pending swap request to the administrator with its card, and
-- phamthidung allowed to see the report. Today's log comes from the daily job.
DO $$
DECLARE
  admin uuid := pg_temp.uid('quantri');
  tam uuid := pg_temp.uid('caothitam');
  oanh uuid := pg_temp.uid('maithioanh');
  today date := private.duty_today();
  monday date := date_trunc('week', private.duty_today())::date;
  r public.duty_rosters;
  d date;
  who uuid;
  n int := 0;
  st text;
  sid uuid;
  mid uuid;
BEGIN
  SELECT * INTO r FROM public.duty_rosters WHERE status = 'active';
  UPDATE public.duty_rosters SET start_date = monday - 21 WHERE id = r.id;
  UPDATE public.duty_roster_weekday_assignments SET assignee_id = admin WHERE roster_id = r.id AND weekday = 6;

  -- Last week's Monday and Tuesday swapped hands.
  INSERT INTO public.duty_roster_overrides (roster_id, duty_date, assignee_id, kind)
  VALUES (r.id, monday - 7, tam, 'swap'), (r.id, monday - 6, oanh, 'swap');
  INSERT INTO public.duty_swap_requests (roster_id, from_user, from_date, to_user, to_date, status, created_at, decided_at)
  VALUES (r.id, oanh, monday - 7, tam, monday - 6, 'accepted', now() - interval '9 days', now() - interval '9 days');
  -- Next Thursday is a holiday.
  INSERT INTO public.duty_roster_overrides (roster_id, duty_date, assignee_id, kind)
  VALUES (r.id, monday + 10, NULL, 'cancel');

  FOR d IN SELECT g::date FROM generate_series(monday - 21, today - 1, interval '1 day') g LOOP
    who := private.duty_assignee(r.id, d);
    CONTINUE WHEN who IS NULL;
    n := n + 1;
    st := CASE WHEN d = today - 1 THEN 'done_reported'
               WHEN d = today - 2 THEN 'pending'
               WHEN n % 5 = 3 THEN 'confirmed_missed'
               ELSE 'confirmed_done' END;
    INSERT INTO public.duty_roster_logs (roster_id, duty_date, assignee_id, status, reported_at, reviewed_at,
                                         excused, excuse_reason)
    VALUES (r.id, d, who, st,
            CASE WHEN st IN ('done_reported', 'confirmed_done') THEN d + time '16:30' END,
            CASE WHEN st LIKE 'confirmed%' THEN d + time '17:30' END,
            st = 'confirmed_missed' AND n = 3, CASE WHEN st = 'confirmed_missed' AND n = 3 THEN 'Có đơn xin nghỉ ốm' END);
  END LOOP;

  INSERT INTO public.duty_report_viewers (user_id, active) VALUES (pg_temp.uid('phamthidung'), true)
  ON CONFLICT (user_id) DO UPDATE SET active = true;

  -- Next week's Tuesday for the administrator's Saturday, still waiting for an answer.
  INSERT INTO public.duty_swap_requests (roster_id, from_user, from_date, to_user, to_date)
  VALUES (r.id, tam, monday + 8, admin, monday + 12) RETURNING id INTO sid;
  mid := private.post_task_card(tam, admin, r.title,
    jsonb_build_object('kind', 'duty_swap_request', 'swap_id', sid, 'roster_id', r.id, 'roster_title', r.title,
                       'from_user_name', private.display_name(tam), 'from_date', monday + 8, 'to_date', monday + 12,
                       'status', 'pending'));
  UPDATE public.duty_swap_requests SET card_message_id = mid WHERE id = sid;
END $$;
-- ---- Duty rosters (end) ----
-- ---- Topic threads (begin) ----
-- "Góp ý cải tiến": a topic by the administrator with a thread of comments: an answer to a
-- comment ("reply_comment"), an answer to a comment that was deleted, a picture and a file
-- comment, a recalled comment, reactions on the root and on comments; the newest comment is not
-- yet read by the administrator.
DO $$
DECLARE
  g_topic uuid := (SELECT id FROM public.groups WHERE name = 'Góp ý cải tiến');
  admin uuid := pg_temp.uid('quantri');
  mai uuid := pg_temp.uid('lythimai');
  thang uuid := pg_temp.uid('dinhvanthang');
  phuong uuid := pg_temp.uid('vuthiphuong');
  yen uuid := pg_temp.uid('quachvanyen');
  root uuid;
  c1 uuid;
  c2 uuid;
BEGIN
  INSERT INTO public.messages (group_id, sender_id, content, created_at)
  VALUES (g_topic, admin, 'Chủ đề: chuyển lịch họp toàn công ty sang chiều thứ Sáu?', now() - interval '20 hours')
  RETURNING id INTO root;
  INSERT INTO public.messages (group_id, sender_id, content, reply_to, created_at)
  VALUES (g_topic, mai, 'Chiều thứ Sáu nhiều người đi công tác về muộn ạ.', root, now() - interval '19 hours')
  RETURNING id INTO c1;
  INSERT INTO public.messages (group_id, sender_id, content, reply_to, metadata, created_at)
  VALUES (g_topic, thang, 'Vậy mình họp trực tuyến cho người đang đi đường nhé.', root,
          jsonb_build_object('reply_comment', c1::text), now() - interval '18 hours')
  RETURNING id INTO c2;
  INSERT INTO public.messages (group_id, sender_id, content, content_type, reply_to, metadata, created_at) VALUES
    (g_topic, phuong, 'so-do-he-thong.png', 'image', root,
     '{"file_name":"so-do-he-thong.png","file_size":929,"mime_type":"image/png","url":"{{object_base}}/demo/so-do-he-thong.png","width":320,"height":200,"caption":"Sơ đồ phòng họp tầng 2"}',
     now() - interval '17 hours'),
    (g_topic, admin, 'huong-dan-trien-khai.pdf', 'file', root,
     '{"file_name":"huong-dan-trien-khai.pdf","file_size":606,"mime_type":"application/pdf","url":"{{object_base}}/demo/huong-dan-trien-khai.pdf"}',
     now() - interval '16 hours');
  INSERT INTO public.messages (group_id, sender_id, content, reply_to, recalled, created_at)
  VALUES (g_topic, yen, 'Em nhầm phòng ạ.', root, true, now() - interval '15 hours');
  INSERT INTO public.messages (group_id, sender_id, content, reply_to, metadata, created_at)
  VALUES (g_topic, yen, 'Đồng ý với ý kiến đã bị xoá ở trên.', root,
          jsonb_build_object('reply_comment', gen_random_uuid()::text), now() - interval '14 hours');
  INSERT INTO public.messages (group_id, sender_id, content, reply_to, metadata, created_at)
  VALUES (g_topic, mai, 'Họp trực tuyến thì ổn, em đăng ký thử tuần sau.', root,
          jsonb_build_object('reply_comment', c2::text), now() - interval '10 minutes');
  INSERT INTO public.message_reactions (message_id, user_id, emoji) VALUES
    (root, mai, 'thumbs_up'), (root, thang, 'thumbs_up'), (root, phuong, 'heart'),
    (c2, admin, 'thumbs_up'), (c1, yen, 'sad');
  -- The post's author answers with three pictures: the "Tác giả" badge and small tiles.
  INSERT INTO public.messages (group_id, sender_id, content, content_type, reply_to, metadata, created_at)
  VALUES (g_topic, admin, '3 ảnh', 'image', root,
          jsonb_build_object('reply_comment', c2::text, 'files', jsonb_build_array(
            '{"file_name":"so-do-he-thong.png","file_size":929,"mime_type":"image/png","url":"{{object_base}}/demo/so-do-he-thong.png","width":320,"height":200}'::jsonb,
            '{"file_name":"man-hinh-dang-nhap.png","file_size":1146,"mime_type":"image/png","url":"{{object_base}}/demo/man-hinh-dang-nhap.png","width":240,"height":320}'::jsonb,
            '{"file_name":"so-do-he-thong.png","file_size":929,"mime_type":"image/png","url":"{{object_base}}/demo/so-do-he-thong.png","width":320,"height":200}'::jsonb)),
          now() - interval '8 hours');
  -- A pinned comment: the room's pinned banner opens the thread at it.
  UPDATE public.messages SET pinned = true WHERE id = c2;
  -- A recalled post with one comment: its thread's root reads "Tin nhắn đã được thu hồi".
  INSERT INTO public.messages (group_id, sender_id, content, recalled, created_at)
  VALUES (g_topic, thang, 'Đề xuất mua thêm máy chiếu.', true, now() - interval '6 hours')
  RETURNING id INTO root;
  INSERT INTO public.messages (group_id, sender_id, content, reply_to, created_at)
  VALUES (g_topic, phuong, 'Bài này đã được thu hồi, mình chuyển sang chủ đề khác nhé.', root, now() - interval '5 hours');
END $$;
-- ---- Topic threads (end) ----
-- ---- Notification channels (begin) ----
-- Two more bot channels for the channels page: one filed under the administrator's tag
-- "Theo dõi", one untagged with unread notices; "Quan trọng" stays an empty tag (its hint).
DO $$
DECLARE
  admin uuid := pg_temp.uid('quantri');
  bot uuid := pg_temp.uid('thongbao');
  g_duty uuid;
  g_leave uuid;
BEGIN
  INSERT INTO public.groups (name, description, type, created_by, created_at)
  VALUES ('Lịch trực', 'Kênh bot: phân công và nhắc lịch trực', 'bot', admin, now() - interval '20 days')
  RETURNING id INTO g_duty;
  INSERT INTO public.groups (name, description, type, created_by, created_at)
  VALUES ('Nghỉ phép', 'Kênh bot: đơn nghỉ phép và kết quả duyệt', 'bot', admin, now() - interval '20 days')
  RETURNING id INTO g_leave;
  INSERT INTO public.group_members (group_id, user_id, role, last_read_at)
  SELECT g, p.id, CASE WHEN p.id IN (admin, bot) THEN 'admin' ELSE 'member' END, now() - interval '3 days'
  FROM public.profiles p, unnest(ARRAY[g_duty, g_leave]) AS g;
  UPDATE public.group_members
  SET tag_id = (SELECT id FROM public.chat_tags WHERE user_id = admin AND name = 'Theo dõi')
  WHERE user_id = admin AND group_id = g_duty;
  INSERT INTO public.messages (group_id, sender_id, content, created_at) VALUES
    (g_duty, bot, 'Lịch trực tuần này đã được cập nhật.', now() - interval '2 days'),
    (g_leave, bot, 'Đơn nghỉ phép của Trần Thị Bình đã được duyệt.', now() - interval '2 hours'),
    (g_leave, bot, 'Có 1 đơn nghỉ phép mới chờ duyệt.', now() - interval '40 minutes');
END $$;
-- ---- Notification channels (end) ----
-- ---- Message cards (begin) ----
-- The administrator's direct chats hold one card of each kind that the feature procedures do not
-- post while the demo is built: task invitations, reminders, deadline, extension and completion
-- cards to act on, task outcomes, calendar cards, the duty cards of a past day and notices, a
-- shared document, a leave handover and call logs.
DO $$
DECLARE
  admin uuid := pg_temp.uid('quantri');
  son uuid := pg_temp.uid('lamvanson');
  thao uuid := pg_temp.uid('kieuthithao');
  cuong uuid := pg_temp.uid('lequangcuong');
  mine public.tasks;
  theirs public.tasks;
  ev public.calendar_events;
  ro public.duty_rosters;
  dm uuid;
  ext public.tasks;
  lg public.duty_roster_logs;
  asker uuid;
  mid uuid;
BEGIN
  SELECT * INTO mine FROM public.tasks
  WHERE admin::text = ANY (assigned_to_ids) AND due_date IS NOT NULL AND status <> 'done' ORDER BY due_date LIMIT 1;
  IF mine.id IS NULL THEN
    SELECT * INTO mine FROM public.tasks WHERE due_date IS NOT NULL AND status <> 'done' ORDER BY due_date LIMIT 1;
  END IF;
  SELECT * INTO theirs FROM public.tasks WHERE created_by = admin ORDER BY created_at LIMIT 1;
  SELECT * INTO ev FROM public.calendar_events ORDER BY start_at DESC LIMIT 1;
  SELECT * INTO ro FROM public.duty_rosters ORDER BY created_at LIMIT 1;

  PERFORM private.post_task_card(son, admin, 'Nhắc hạn nhiệm vụ',
    jsonb_build_object('kind', 'task_deadline', 'task_id', mine.id, 'task_title', COALESCE(mine.title, 'Báo cáo tuần'),
                       'phase', 'due_soon', 'assignee_id', admin, 'due_at', COALESCE(mine.due_date, now() + interval '1 day'),
                       'status', 'pending'));
  PERFORM private.post_task_card(thao, admin, 'Báo hoàn thành',
    jsonb_build_object('kind', 'task_done_request', 'task_id', theirs.id, 'task_title', COALESCE(theirs.title, 'Kế hoạch quý'),
                       'reporter_name', private.display_name(thao), 'owner_id', admin, 'status', 'pending',
                       'due_date', theirs.due_date));
  PERFORM private.post_task_card(son, admin, 'Đã hoàn thành "' || COALESCE(theirs.title, 'Kế hoạch quý') || '"',
    jsonb_build_object('kind', 'task_done', 'task_id', theirs.id, 'task_title', theirs.title));
  PERFORM private.post_task_card(cuong, admin, 'Mở lại nhiệm vụ',
    jsonb_build_object('kind', 'task_reopen', 'task_id', theirs.id, 'task_title', theirs.title));
  PERFORM private.post_task_card(son, admin, 'Đã đồng ý gia hạn',
    jsonb_build_object('kind', 'task_extend_result', 'task_id', mine.id, 'task_title', mine.title, 'approved', true,
                       'new_due', now() + interval '3 days'));
  PERFORM private.post_task_card(son, admin, 'Lịch họp đã đổi',
    jsonb_build_object('kind', 'calendar_updated', 'event_id', ev.id, 'event_title', ev.title,
                       'occurrence_start', ev.start_at, 'occurrence_end', ev.end_at, 'location', ev.location,
                       'changed', jsonb_build_array('time', 'location')));
  PERFORM private.post_task_card(thao, admin, 'Kết quả trực nhật',
    jsonb_build_object('kind', 'duty_roster_result', 'roster_id', ro.id, 'roster_title', ro.title,
                       'duty_date', current_date - 3, 'status', 'confirmed_done'));
  PERFORM private.post_task_card(thao, admin, 'Quản lý huỷ buổi trực',
    jsonb_build_object('kind', 'duty_manager_cancel_notice', 'roster_id', ro.id, 'roster_title', ro.title,
                       'from_date', current_date + 5, 'to_date', current_date + 6, 'reason', 'Nghỉ lễ'));
  PERFORM private.post_task_card(cuong, admin, 'Chia sẻ tài liệu',
    jsonb_build_object('kind', 'doc_share', 'role_label', 'Chỉnh sửa', 'docs', jsonb_build_array(
      jsonb_build_object('name', 'Hướng dẫn triển khai', 'doc_type', 'doc', 'url', '{{object_base}}/demo/huong-dan-trien-khai.pdf'),
      jsonb_build_object('name', 'Bảng theo dõi tiến độ', 'doc_type', 'sheet'))));
  PERFORM private.post_task_card(cuong, admin, 'Nhờ bàn giao công việc',
    jsonb_build_object('kind', 'leave_handover', 'type', 'annual', 'requester_name', private.display_name(cuong),
                       'start_at', date_trunc('day', now()) + interval '2 days 8 hours',
                       'end_at', date_trunc('day', now()) + interval '3 days 17 hours'));
  -- Task cards to act on: an invitation and a reminder of the administrator's own task, and a
  -- pending extension of one the administrator owns (its task carries the request).
  IF mine.id IS NOT NULL THEN
    PERFORM private.post_task_card(CASE WHEN mine.created_by = admin THEN son ELSE mine.created_by END, admin,
      '📋 Bạn được giao nhiệm vụ mới: "' || mine.title || '"', private.task_invite_card(mine.id, 'task_invite', admin, false));
    PERFORM private.post_task_card(CASE WHEN mine.created_by = admin THEN son ELSE mine.created_by END, admin,
      'Nhắc nhiệm vụ', private.task_invite_card(mine.id, 'task_reminder', admin, false));
  END IF;
  SELECT * INTO ext FROM public.tasks
  WHERE created_by = admin AND due_date IS NOT NULL AND status <> 'done' AND pending_action IS NULL
    AND EXISTS (SELECT 1 FROM unnest(assigned_to_ids) x WHERE x <> admin::text)
  ORDER BY created_at LIMIT 1;
  asker := (SELECT x::uuid FROM unnest(ext.assigned_to_ids) x WHERE x <> admin::text LIMIT 1);
  IF ext.id IS NOT NULL THEN
    UPDATE public.tasks SET pending_action = jsonb_build_object(
        'type', 'extend', 'requested_by', asker::text, 'requester_name', private.display_name(asker),
        'requested_at', private.iso_utc(now()), 'extend_new_due', private.iso_utc(ext.due_date + interval '3 days'),
        'extend_hours', 72, 'extend_days', 3, 'reason', 'Chờ số liệu từ khách hàng')
    WHERE id = ext.id;
    PERFORM private.post_task_card(asker, admin, '⏳ Xin gia hạn nhiệm vụ: "' || ext.title || '"',
      jsonb_build_object('kind', 'task_extend_request', 'task_id', ext.id::text, 'task_title', ext.title,
        'requester_name', private.display_name(asker), 'reason', 'Chờ số liệu từ khách hàng',
        'old_due', private.iso_utc(ext.due_date), 'new_due', private.iso_utc(ext.due_date + interval '3 days'),
        'owner_id', admin, 'status', 'pending'));
  END IF;
  PERFORM private.post_task_card(thao, admin, '🙋 Đã nhận làm việc con',
    jsonb_build_object('kind', 'subtask_claimed', 'v', 1, 'task_id', theirs.id, 'task_title', theirs.title,
                       'subtask_title', 'Thu thập báo giá'));
  -- Calendar cards of one event, one per kind.
  IF ev.id IS NOT NULL THEN
    PERFORM private.post_task_card(son, admin, ev.title, private.cal_card(ev, 'calendar_invite', ev.start_at));
    PERFORM private.post_task_card(son, admin, ev.title, private.cal_card(ev, 'calendar_reminder', ev.start_at));
    PERFORM private.post_task_card(son, admin, ev.title,
      private.cal_card(ev, 'calendar_occurrence_cancelled', ev.start_at + interval '7 days')
      || jsonb_build_object('occurrence_dates', jsonb_build_array(ev.start_at + interval '7 days', ev.start_at + interval '14 days')));
    PERFORM private.post_task_card(son, admin, ev.title,
      private.cal_card(ev, 'calendar_occurrence_restored', ev.start_at + interval '7 days')
      || jsonb_build_object('occurrence_dates', jsonb_build_array(ev.start_at + interval '7 days')));
    PERFORM private.post_task_card(son, admin, ev.title, private.cal_card(ev, 'calendar_cancelled', ev.start_at));
  END IF;
  -- The latest past duty day's two cards, in the state its log has (today's belongs to the
  -- reminders).
  SELECT * INTO lg FROM public.duty_roster_logs
  WHERE roster_id = ro.id AND duty_date < private.duty_today() AND assignee_id <> ro.created_by
    AND review_message_id IS NULL AND assignee_message_id IS NULL
  ORDER BY duty_date DESC LIMIT 1;
  IF lg.id IS NOT NULL THEN
    mid := private.post_task_card(lg.assignee_id, ro.created_by, ro.title,
      jsonb_build_object('kind', 'duty_roster_review', 'roster_id', ro.id, 'log_id', lg.id, 'roster_title', ro.title,
                         'duty_date', lg.duty_date, 'assignee_name', private.display_name(lg.assignee_id),
                         'status', lg.status));
    UPDATE public.duty_roster_logs SET review_message_id = mid WHERE id = lg.id;
    mid := private.post_task_card(ro.created_by, lg.assignee_id, ro.title,
      jsonb_build_object('kind', 'duty_roster_assigned', 'roster_id', ro.id, 'log_id', lg.id, 'roster_title', ro.title,
                         'duty_date', lg.duty_date, 'status', lg.status));
    UPDATE public.duty_roster_logs SET assignee_message_id = mid WHERE id = lg.id;
  END IF;
  IF ro.id IS NOT NULL THEN
    PERFORM private.post_task_card(son, admin, ro.title,
      jsonb_build_object('kind', 'duty_swap_result', 'roster_id', ro.id, 'roster_title', ro.title,
                         'from_date', current_date + 1, 'to_date', current_date + 3, 'status', 'accepted'));
    PERFORM private.post_task_card(thao, admin, ro.title,
      jsonb_build_object('kind', 'duty_roster_added', 'roster_id', ro.id, 'roster_title', ro.title));
    PERFORM private.post_task_card(thao, admin, ro.title,
      jsonb_build_object('kind', 'duty_roster_updated', 'roster_id', ro.id, 'roster_title', ro.title));
    PERFORM private.post_task_card(cuong, admin, 'Trực tuần trước',
      jsonb_build_object('kind', 'duty_roster_cancelled', 'roster_id', ro.id, 'roster_title', 'Trực tuần trước'));
  END IF;
  dm := private.direct_room(son, admin);
  INSERT INTO public.messages (group_id, sender_id, content, content_type, metadata, created_at) VALUES
    (dm, son, 'Cuộc gọi thoại', 'system',
     jsonb_build_object('kind', 'call', 'call_type', 'voice', 'status', 'ended', 'duration', 754,
                        'started_at', now() - interval '2 hours'), now() - interval '2 hours'),
    (dm, admin, 'Cuộc gọi video', 'system',
     jsonb_build_object('kind', 'call', 'call_type', 'video', 'status', 'missed'), now() - interval '90 minutes');
END $$;
-- ---- Message cards (end) ----
